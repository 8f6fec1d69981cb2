// The Python C API as the module uses it: the stable ABI of CPython 3.8
// (Py_LIMITED_API is set by the build), so that one compiled module serves
// every CPython from 3.8 on; references owned by RAII; a Python exception
// carried through C++ code as PythonError until the entry point returns.
#pragma once

#include <Python.h>

#include <new>
#include <string>
#include <utility>

#if defined(Py_LIMITED_API) && Py_LIMITED_API + 0 < 0x030b0000
// The buffer protocol joined the stable ABI in 3.11 with the layout and
// functions every CPython 3 has had since 3.3; before that the headers hide
// them from a limited build, so they are declared here as 3.11 declares them.
extern "C" {
typedef struct bufferinfo {
  void* buf;
  PyObject* obj;
  Py_ssize_t len;
  Py_ssize_t itemsize;
  int readonly;
  int ndim;
  char* format;
  Py_ssize_t* shape;
  Py_ssize_t* strides;
  Py_ssize_t* suboffsets;
  void* internal;
} Py_buffer;
PyAPI_FUNC(int) PyObject_GetBuffer(PyObject* object, Py_buffer* view, int flags);
PyAPI_FUNC(void) PyBuffer_Release(Py_buffer* view);
}
#define PyBUF_SIMPLE 0
#endif

#if defined(Py_LIMITED_API) && Py_LIMITED_API + 0 < 0x030a0000
// In the stable ABI since 3.10, exported with this signature by every CPython 3.
extern "C" PyAPI_FUNC(const char*) PyUnicode_AsUTF8AndSize(PyObject* text, Py_ssize_t* size);
#endif

namespace heron::python {

// A Python exception is set; the entry point returns nullptr (or -1).
struct PythonError {};

// Sets `type` with `message` and throws PythonError.
[[noreturn]] void fail(PyObject* type, const std::string& message);
// Throws PythonError when `object` is null (a Python error is then set).
inline PyObject* checked(PyObject* object) {
  if (object == nullptr) throw PythonError{};
  return object;
}

// The name of an object's type, as Python prints it ("NoneType", "int").
std::string type_name(PyObject* object);

// One owned reference.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* object) noexcept : object_(object) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }
  // A new reference from an API call, or PythonError when it failed.
  static Ref take(PyObject* object) { return Ref(checked(object)); }
  PyObject* get() const noexcept { return object_; }
  PyObject* release() noexcept { return std::exchange(object_, nullptr); }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

// Without the interpreter lock for its lifetime (the calling thread holds it).
class Unlocked {
 public:
  Unlocked() noexcept : state_(PyEval_SaveThread()) {}
  ~Unlocked() { PyEval_RestoreThread(state_); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  PyThreadState* state_;
};

// With the lock, from a thread that may not hold it.
class Locked {
 public:
  Locked() noexcept : state_(PyGILState_Ensure()) {}
  ~Locked() { PyGILState_Release(state_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  PyGILState_STATE state_;
};

// The body of an entry point: a C++ exception becomes the Python one (a
// failed allocation a MemoryError) and the result nullptr.
template <class Body>
PyObject* guarded(Body body) noexcept {
  try {
    return body();
  } catch (const PythonError&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

// The CPython version the module runs on, as 0xMMmm0000 (0x030c0000 for 3.12).
unsigned long runtime_version();

}  // namespace heron::python
