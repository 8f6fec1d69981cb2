#include "threads_arg.h"

#include <heron/heron.h>

#include <algorithm>
#include <string>
#include <thread>

namespace py = pybind11;

namespace heron::python {

unsigned thread_count(py::handle threads) {
  if (threads.is_none()) {
    return std::clamp(std::thread::hardware_concurrency(), 1u, heron::max_threads);
  }
  // bool is an int to Python, but threads=True is a mistake, not one thread.
  if (!PyLong_Check(threads.ptr()) || PyBool_Check(threads.ptr())) {
    throw py::type_error(std::string("threads must be an int or None, not ") +
                         Py_TYPE(threads.ptr())->tp_name);
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(threads.ptr(), &overflow);
  if (overflow != 0 || value < 1 || value > heron::max_threads) {
    throw py::value_error("threads must be between 1 and " + std::to_string(heron::max_threads) +
                          ", or None (one per processor)");
  }
  return static_cast<unsigned>(value);
}

}  // namespace heron::python
