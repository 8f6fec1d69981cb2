// The cases of a call as byte views, taken while the interpreter lock is held
// and kept valid (references and buffer exports held) until this object is
// destroyed, so that the cases can run on threads without the lock.
#pragma once

#include <Python.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace heron::python {

// What a call accepts as one case: bytes-like objects only, or also text whose
// characters are all below U+0100 (taken as those byte values, as Latin-1).
enum class Accept { bytes_like, bytes_or_text };

// The bytes of one object. `*exported` tells whether `buffer` then holds an
// export to release. Throws pybind11::type_error, or value_error for text with
// a character above U+00FF; `what` names the argument in the message
// ("run_case() argument", "run_cases() case 3") and is called only then.
template <class What>
std::string_view bytes_of(PyObject* object, Accept accept, What what, Py_buffer* buffer,
                          bool* exported);

class CaseViews {
 public:
  // Takes every item of `iterable` (the iteration's own errors propagate).
  // `function` names the caller in messages ("run_cases()").
  CaseViews(PyObject* iterable, Accept accept, const char* function);
  ~CaseViews();
  CaseViews(const CaseViews&) = delete;
  CaseViews& operator=(const CaseViews&) = delete;

  std::size_t size() const { return views_.size(); }
  const std::string_view* data() const { return views_.data(); }

 private:
  void release() noexcept;

  std::vector<std::string_view> views_;
  std::vector<PyObject*> items_;    // one reference per case: a mutated container frees nothing
  std::vector<Py_buffer> buffers_;  // exports of bytearray and memoryview cases
};

// Failure paths of bytes_of, out of line.
[[noreturn]] void refuse_type(PyObject* object, Accept accept, const std::string& what);
[[noreturn]] void refuse_strided(const std::string& what);
[[noreturn]] void refuse_wide_text(const std::string& what);

template <class What>
std::string_view bytes_of(PyObject* object, Accept accept, What what, Py_buffer* buffer,
                          bool* exported) {
  *exported = false;
  if (PyBytes_Check(object)) {
    return {PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object))};
  }
  if (PyByteArray_Check(object) || PyMemoryView_Check(object)) {
    // The export keeps a bytearray from being resized while the case runs.
    if (PyObject_GetBuffer(object, buffer, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      refuse_strided(what());
    }
    *exported = true;
    return {static_cast<const char*>(buffer->buf), static_cast<std::size_t>(buffer->len)};
  }
  if (accept == Accept::bytes_or_text && PyUnicode_Check(object)) {
    // A string stored one byte per character holds exactly its Latin-1 bytes.
    if (PyUnicode_KIND(object) != PyUnicode_1BYTE_KIND) refuse_wide_text(what());
    return {static_cast<const char*>(PyUnicode_DATA(object)),
            static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))};
  }
  refuse_type(object, accept, what());
}

}  // namespace heron::python
