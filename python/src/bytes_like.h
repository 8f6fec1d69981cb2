// Bytes-like arguments: bytes, bytearray or a contiguous memoryview (and, in
// line mode, text of Latin-1 characters), seen as bytes without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "api.h"

namespace heron::python {

// What a call accepts as one case: bytes-like objects only, or also text whose
// characters are all below U+0100 (taken as those byte values, as Latin-1).
enum class Accept { bytes_like, bytes_or_text };

// What keeps one object's bytes valid besides a reference to it: a buffer
// export (bytearray, memoryview), or the Latin-1 bytes of text that is not
// ASCII (the stable ABI shows no string's own storage but its UTF-8 form).
struct Held {
  Py_buffer buffer;
  bool exported = false;
  PyObject* copy = nullptr;  // owned
};

// The bytes of one object; `held` then holds what to release. Throws
// PythonError (a TypeError, or a ValueError for text with a character above
// U+00FF); `what` names the argument in the message ("data", "run_cases()
// case 3") and is called only then.
template <class What>
std::string_view bytes_of(PyObject* object, Accept accept, What what, Held* held);

// Releases what bytes_of left in `held`.
inline void release(Held& held) noexcept {
  if (held.exported) PyBuffer_Release(&held.buffer);
  held.exported = false;
  Py_XDECREF(held.copy);
  held.copy = nullptr;
}

// One bytes-like argument held for the length of a call: a reference to the
// object and, for bytearray and memoryview, a buffer export, which keeps a
// bytearray from being resized while the case runs without the lock.
class BytesLike {
 public:
  BytesLike(PyObject* object, const char* what);
  ~BytesLike() {
    release(held_);
    Py_DECREF(object_);
  }
  BytesLike(const BytesLike&) = delete;
  BytesLike& operator=(const BytesLike&) = delete;

  std::string_view bytes() const { return bytes_; }

 private:
  PyObject* object_;
  Held held_;
  std::string_view bytes_;
};

// Failure paths of bytes_of, out of line.
[[noreturn]] void refuse_type(PyObject* object, Accept accept, const std::string& what);
[[noreturn]] void refuse_strided(const std::string& what);
[[noreturn]] void refuse_wide_text(const std::string& what);
// The bytes of text that is not ASCII, as Latin-1, into held->copy.
std::string_view latin1_of(PyObject* text, Held* held);

template <class What>
std::string_view text_bytes(PyObject* object, What what, Held* held);

// Whether every byte is below 0x80: eight at a time (the last word overlaps
// the one before it), where a call to ask the string its length cost twice
// as much for a short line.
inline bool is_ascii(std::string_view bytes) noexcept {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::uint64_t bits = 0, word = 0;
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      std::memcpy(&word, data + i, 8);
      bits |= word;
    }
    std::memcpy(&word, data + size - 8, 8);
    bits |= word;
  } else {
    for (std::size_t i = 0; i < size; ++i) bits |= static_cast<unsigned char>(data[i]);
  }
  return (bits & 0x8080808080808080u) == 0;
}

template <class What>
std::string_view bytes_of(PyObject* object, Accept accept, What what, Held* held) {
  // The exact types first, by their type's address: under the stable ABI each
  // of the checks below is a call to read the type's flags, two for a str line.
  const PyTypeObject* const type = Py_TYPE(object);
  const bool exact_text = type == &PyUnicode_Type;
  if (type == &PyBytes_Type || (!exact_text && PyBytes_Check(object))) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(object, &data, &size);
    return {data, static_cast<std::size_t>(size)};
  }
  // Text before the buffer types when it is accepted: the type checks of
  // bytearray and memoryview cost a call each for a str line.
  if (accept == Accept::bytes_or_text && (exact_text || PyUnicode_Check(object))) {
    return text_bytes(object, what, held);
  }
  if (PyByteArray_Check(object) || PyMemoryView_Check(object)) {
    if (PyObject_GetBuffer(object, &held->buffer, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      refuse_strided(what());
    }
    held->exported = true;
    return {static_cast<const char*>(held->buffer.buf), static_cast<std::size_t>(held->buffer.len)};
  }
  refuse_type(object, accept, what());
}

template <class What>
std::string_view text_bytes(PyObject* object, What what, Held* held) {
  // ASCII text's UTF-8 form is the string's own storage, and its bytes are
  // its Latin-1 bytes (UTF-8 of anything else has a byte from 0x80 on).
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data != nullptr && is_ascii({data, static_cast<std::size_t>(size)})) {
    return {data, static_cast<std::size_t>(size)};
  }
  if (data == nullptr) PyErr_Clear();  // a lone surrogate: above U+00FF too
  std::string_view bytes = latin1_of(object, held);
  if (bytes.data() == nullptr) refuse_wide_text(what());
  return bytes;
}

}  // namespace heron::python
