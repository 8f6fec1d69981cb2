#include "api.h"

#include <cstdlib>

namespace heron::python {

void fail(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw PythonError{};
}

std::string type_name(PyObject* object) {
  // tp_name is out of the stable ABI; the type's __name__ is the same text
  // for the types a caller passes by mistake.
  PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__");
  Py_ssize_t size = 0;
  const char* text = name != nullptr ? PyUnicode_AsUTF8AndSize(name, &size) : nullptr;
  std::string result = text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : "?";
  if (text == nullptr) PyErr_Clear();
  Py_XDECREF(name);
  return result;
}

unsigned long runtime_version() {
  // Py_Version is 3.11's; Py_GetVersion ("3.8.18 (default, ...") is every version's.
  char* end = nullptr;
  const char* text = Py_GetVersion();
  const unsigned long major = std::strtoul(text, &end, 10);
  const unsigned long minor = *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0;
  return major << 24 | minor << 16;
}

}  // namespace heron::python
