#include "bytes_like.h"

#include <utility>

namespace py = pybind11;

namespace heron::python {
namespace {

const char* accepted(Accept accept) {
  return accept == Accept::bytes_or_text ? "str, bytes, bytearray or memoryview"
                                         : "bytes, bytearray or memoryview";
}

}  // namespace

void refuse_type(PyObject* object, Accept accept, const std::string& what) {
  std::string message = what + " must be " + accepted(accept) + ", not " + Py_TYPE(object)->tp_name;
  if (PyUnicode_Check(object)) message += " (encode the text first, e.g. text.encode('latin-1'))";
  throw py::type_error(message);
}

void refuse_strided(const std::string& what) {
  throw py::type_error(what + " must be contiguous (a memoryview of bytes without strides)");
}

void refuse_wide_text(const std::string& what) {
  throw py::value_error(what + " holds a character above U+00FF: text is taken as Latin-1 bytes");
}

BytesLike::BytesLike(py::handle object, const char* what) {
  bytes_ = bytes_of(
      object.ptr(), Accept::bytes_like, [what] { return std::string(what); }, &buffer_, &exported_);
  object_ = object.inc_ref().ptr();
}

BytesLike& BytesLike::operator=(BytesLike&& other) noexcept {
  if (this != &other) {
    release();
    object_ = std::exchange(other.object_, nullptr);
    buffer_ = other.buffer_;
    exported_ = std::exchange(other.exported_, false);
    bytes_ = std::exchange(other.bytes_, {});
  }
  return *this;
}

void BytesLike::release() noexcept {
  if (exported_) PyBuffer_Release(&buffer_);
  exported_ = false;
  Py_XDECREF(object_);
  object_ = nullptr;
  bytes_ = {};
}

}  // namespace heron::python
