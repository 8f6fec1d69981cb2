#include "case_views.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <string>

#include "signal_check.h"

namespace py = pybind11;

namespace heron::python {
namespace {

std::string type_name(PyObject* object) {
  return Py_TYPE(object)->tp_name;
}

// A length hint is only a hint: an iterable may claim any size. Beyond this
// the vectors grow as the items come.
constexpr Py_ssize_t max_reserved = Py_ssize_t{1} << 20;

}  // namespace

CaseViews::CaseViews(PyObject* iterable, Accept accept, const char* function) {
  // A single bytes or str object is iterable too, but as ints or characters:
  // such a call almost always meant one case.
  if (PyBytes_Check(iterable) || PyByteArray_Check(iterable) || PyMemoryView_Check(iterable) ||
      PyUnicode_Check(iterable)) {
    throw py::type_error(std::string(function) + " takes an iterable of cases, not a single " +
                         type_name(iterable) + "; use run_case() or a list");
  }
  PyObject* iterator = PyObject_GetIter(iterable);
  if (iterator == nullptr) {
    PyErr_Clear();
    throw py::type_error(std::string(function) + " argument must be an iterable of " +
                         (accept == Accept::bytes_or_text ? "str, bytes, bytearray or memoryview"
                                                          : "bytes, bytearray or memoryview") +
                         ", not " + type_name(iterable));
  }
  const Py_ssize_t hint = PyObject_LengthHint(iterable, 0);
  if (hint < 0) PyErr_Clear();
  const auto reserved = static_cast<std::size_t>(std::clamp<Py_ssize_t>(hint, 0, max_reserved));
  try {
    views_.reserve(reserved);
    items_.reserve(reserved);
    take(iterator, accept, function);
  } catch (...) {
    Py_DECREF(iterator);
    release();
    throw;
  }
  Py_DECREF(iterator);
}

void CaseViews::take(PyObject* iterator, Accept accept, const char* function) {
  const char* noun = accept == Accept::bytes_or_text ? " line " : " case ";
  SignalCheck signals(Phase::take);
  while (PyObject* item = PyIter_Next(iterator)) {
    items_.push_back(item);
    Py_buffer buffer;
    bool exported = false;
    const std::size_t index = views_.size();
    views_.push_back(bytes_of(
        item, accept, [&] { return function + (noun + std::to_string(index)); }, &buffer,
        &exported));
    if (exported) buffers_.push_back(buffer);
    last_call.taken = signals.count() + 1;
    signals.item();
  }
  if (PyErr_Occurred()) throw py::error_already_set();
}

CaseViews::~CaseViews() {
  release();
}

void CaseViews::release() noexcept {
  for (Py_buffer& buffer : buffers_) PyBuffer_Release(&buffer);
  buffers_.clear();
  for (PyObject* item : items_) Py_DECREF(item);
  items_.clear();
  views_.clear();
}

}  // namespace heron::python
