/*
 * None gives one thread per processor; an int must lie between 1 and heron::max_threads; anything
 * else goes to fail.
 */
#include "threads_arg.h"

#include <heron/heron.h>

#include <algorithm>
#include <string>
#include <thread>

namespace heron::python {

unsigned thread_count(PyObject* threads) {
  if (threads == nullptr || threads == Py_None) {
    // hardware_concurrency may report 0 when the count is unknown; the clamp makes that 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, heron::max_threads);
  }
  // bool is an int to Python, but threads=True is a mistake, not one thread.
  if (!PyLong_Check(threads) || PyBool_Check(threads)) {
    fail(PyExc_TypeError, "threads must be an int or None, not " + type_name(threads));
  }
  int overflow = 0;
  // An int beyond long long sets overflow rather than raising, and meets the same ValueError.
  const long long value = PyLong_AsLongLongAndOverflow(threads, &overflow);
  if (overflow != 0 || value < 1 || value > heron::max_threads) {
    fail(PyExc_ValueError, "threads must be between 1 and " + std::to_string(heron::max_threads) +
                          ", or None (one per processor)");
  }
  return static_cast<unsigned>(value);
}

}  // namespace heron::python
