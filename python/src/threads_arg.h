// The `threads` argument of the calls that run many cases.
#pragma once

#include "api.h"

namespace heron::python {

// The number of threads for `threads`: None is one per processor; an int
// must lie between 1 and heron::max_threads (ValueError otherwise, TypeError
// for anything but an int or None), the same limit heron-batch's -j has.
unsigned thread_count(PyObject* threads);

}  // namespace heron::python
