// Bytes-like arguments: bytes, bytearray or a contiguous memoryview (and, in
// line mode, text of Latin-1 characters), seen as bytes without a copy.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace heron::python {

// What a call accepts as one case: bytes-like objects only, or also text whose
// characters are all below U+0100 (taken as those byte values, as Latin-1).
enum class Accept { bytes_like, bytes_or_text };

// The bytes of one object. `*exported` tells whether `buffer` then holds an
// export to release. Throws pybind11::type_error, or value_error for text with
// a character above U+00FF; `what` names the argument in the message
// ("data", "run_cases() case 3") and is called only then.
template <class What>
std::string_view bytes_of(PyObject* object, Accept accept, What what, Py_buffer* buffer,
                          bool* exported);

// One bytes-like argument held for the length of a call: a reference to the
// object and, for bytearray and memoryview, a buffer export, which keeps a
// bytearray from being resized while the case runs without the lock.
class BytesLike {
 public:
  BytesLike() = default;
  BytesLike(pybind11::handle object, const char* what);
  BytesLike(BytesLike&& other) noexcept { *this = std::move(other); }
  BytesLike& operator=(BytesLike&& other) noexcept;
  ~BytesLike() { release(); }

  std::string_view bytes() const { return bytes_; }

 private:
  void release() noexcept;
  PyObject* object_ = nullptr;
  Py_buffer buffer_{};
  bool exported_ = false;
  std::string_view bytes_;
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

// The argument type as signatures and messages name it. A wrong argument is a
// one-line TypeError from here, not pybind11's list of overloads.
template <>
struct pybind11::detail::type_caster<heron::python::BytesLike> {
  PYBIND11_TYPE_CASTER(heron::python::BytesLike, const_name("bytes | bytearray | memoryview"));
  bool load(handle source, bool) {
    value = heron::python::BytesLike(source, "data");
    return true;
  }
};
