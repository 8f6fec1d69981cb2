#include "case_views.h"

#include <algorithm>
#include <string>

#include "signal_check.h"

namespace heron::python {
namespace {

// A length hint is only a hint: an iterable may claim any size. Beyond this
// the vectors grow as the items come.
constexpr Py_ssize_t max_reserved = Py_ssize_t{1} << 20;

}  // namespace

CaseViews::CaseViews(PyObject* iterable, Accept accept, const char* function) {
  // A single bytes or str object is iterable too, but as ints or characters:
  // such a call almost always meant one case.
  if (PyBytes_Check(iterable) || PyByteArray_Check(iterable) || PyMemoryView_Check(iterable) ||
      PyUnicode_Check(iterable)) {
    fail(PyExc_TypeError, std::string(function) + " takes an iterable of cases, not a single " +
                              type_name(iterable) + "; use run_case() or a list");
  }
  if (PyList_CheckExact(iterable)) {
    try {
      const auto size = static_cast<std::size_t>(std::min(PyList_Size(iterable), max_reserved));
      views_.reserve(size);
      items_.reserve(size);
      take(iterable, true, accept, function);
    } catch (...) {
      release();
      throw;
    }
    return;
  }
  PyObject* iterator = PyObject_GetIter(iterable);
  if (iterator == nullptr) {
    PyErr_Clear();
    fail(PyExc_TypeError, std::string(function) + " argument must be an iterable of " +
                              (accept == Accept::bytes_or_text ? "str, bytes, bytearray or memoryview"
                                                               : "bytes, bytearray or memoryview") +
                              ", not " + type_name(iterable));
  }
  // A sized container's length (the stable ABI has no length hint for
  // other iterables, which grow the vectors as their items come).
  const Py_ssize_t hint = PyObject_Size(iterable);
  if (hint < 0) PyErr_Clear();
  const auto reserved = static_cast<std::size_t>(std::clamp<Py_ssize_t>(hint, 0, max_reserved));
  try {
    views_.reserve(reserved);
    items_.reserve(reserved);
    take(iterator, false, accept, function);
  } catch (...) {
    Py_DECREF(iterator);
    release();
    throw;
  }
  Py_DECREF(iterator);
}

void CaseViews::take(PyObject* source, bool list, Accept accept, const char* function) {
  SignalCheck signals(Phase::take, &LastCall::taken);
  // A list is read by index, as its own iterator goes (one call per item
  // instead of the iterator's two): a signal handler run between items may
  // change it, and the walk ends where it then ends (PyList_GetItem's
  // IndexError, cleared).
  // The message's maker, made once: it is called only for a refused item.
  const auto what = [this, accept, function] {
    return function + ((accept == Accept::bytes_or_text ? " line " : " case ") + std::to_string(views_.size()));
  };
  for (Py_ssize_t i = 0;; ++i) {
    PyObject* item = list ? PyList_GetItem(source, i) : PyIter_Next(source);
    if (item == nullptr) break;
    if (list) Py_INCREF(item);
    items_.push_back(item);
    Held held;
    const std::string_view view = bytes_of(item, accept, what, &held);
    views_.push_back(view);
    longest_ = std::max(longest_, view.size());
    if (held.exported) buffers_.push_back(held.buffer);
    if (held.copy != nullptr) items_.push_back(held.copy);
    signals.item();
  }
  if (list) {
    PyErr_Clear();
  } else if (PyErr_Occurred()) {
    throw PythonError{};
  }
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
