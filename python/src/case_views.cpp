#include "case_views.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace heron::python {
namespace {

std::string type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

const char* accepted(Accept accept) {
  return accept == Accept::bytes_or_text ? "str, bytes, bytearray or memoryview"
                                         : "bytes, bytearray or memoryview";
}

}  // namespace

void refuse_type(PyObject* object, Accept accept, const std::string& what) {
  std::string message = what + " must be " + accepted(accept) + ", not " + type_name(object);
  if (PyUnicode_Check(object)) message += " (encode the text first, e.g. text.encode('latin-1'))";
  throw py::type_error(message);
}

void refuse_strided(const std::string& what) {
  throw py::type_error(what + " must be contiguous (a memoryview of bytes without strides)");
}

void refuse_wide_text(const std::string& what) {
  throw py::value_error(what + " holds a character above U+00FF: text is taken as Latin-1 bytes");
}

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
                         accepted(accept) + ", not " + type_name(iterable));
  }
  const Py_ssize_t hint = PyObject_LengthHint(iterable, 0);
  if (hint > 0) {
    views_.reserve(static_cast<std::size_t>(hint));
    items_.reserve(static_cast<std::size_t>(hint));
  } else if (hint < 0) {
    PyErr_Clear();
  }
  try {
    const char* noun = accept == Accept::bytes_or_text ? " line " : " case ";
    while (PyObject* item = PyIter_Next(iterator)) {
      items_.push_back(item);
      Py_buffer buffer;
      bool exported = false;
      const std::size_t index = views_.size();
      views_.push_back(bytes_of(
          item, accept, [&] { return function + (noun + std::to_string(index)); }, &buffer,
          &exported));
      if (exported) buffers_.push_back(buffer);
    }
    if (PyErr_Occurred()) throw py::error_already_set();
  } catch (...) {
    Py_DECREF(iterator);
    release();
    throw;
  }
  Py_DECREF(iterator);
}

CaseViews::~CaseViews() { release(); }

void CaseViews::release() noexcept {
  for (Py_buffer& buffer : buffers_) PyBuffer_Release(&buffer);
  buffers_.clear();
  for (PyObject* item : items_) Py_DECREF(item);
  items_.clear();
  views_.clear();
}

}  // namespace heron::python
