/*
 * Holds the out-of-line parts of reading bytes-like arguments: the refusal messages, which throw
 * through fail, and the Latin-1 copy of text that is not ASCII. BytesLike's constructor gets its
 * bytes through bytes_of and keeps a reference until its destructor releases it.
 */
#include "bytes_like.h"

namespace heron::python {
namespace {

const char* accepted(Accept accept) {
  return accept == Accept::bytes_or_text ? "str, bytes, bytearray or memoryview"
                                         : "bytes, bytearray or memoryview";
}

}  // namespace

void refuse_type(PyObject* object, Accept accept, const std::string& what) {
  std::string message = what + " must be " + accepted(accept) + ", not " + type_name(object);
  // Reached for str only when text is not accepted, so the hint points to encoding it.
  if (PyUnicode_Check(object)) message += " (encode the text first, e.g. text.encode('latin-1'))";
  fail(PyExc_TypeError, message);
}

void refuse_strided(const std::string& what) {
  fail(PyExc_TypeError, what + " must be contiguous (a memoryview of bytes without strides)");
}

void refuse_wide_text(const std::string& what) {
  fail(PyExc_ValueError, what + " holds a character above U+00FF: text is taken as Latin-1 bytes");
}

std::string_view latin1_of(PyObject* text, Held* held) {
  PyObject* copy = PyUnicode_AsLatin1String(text);
  if (copy == nullptr) {
    // A failed allocation stays what it is; anything else is a wide character.
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) throw PythonError{};
    PyErr_Clear();
    // A null data pointer tells text_bytes the text had a wide character.
    return {};
  }
  held->copy = copy;
  char* data = nullptr;
  Py_ssize_t size = 0;
  PyBytes_AsStringAndSize(copy, &data, &size);
  return {data, static_cast<std::size_t>(size)};
}

BytesLike::BytesLike(PyObject* object, const char* what) {
  bytes_ = bytes_of(object, Accept::bytes_like, [what] { return std::string(what); }, &held_);
  // Taken only after bytes_of succeeds, so a refusal leaves no reference to drop.
  Py_INCREF(object);
  object_ = object;
}

}  // namespace heron::python
