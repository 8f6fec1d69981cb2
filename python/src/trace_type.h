// heron._trace_case: the library's trace of one case as plain Python values,
// which heron.trace (trace.py) wraps as a Trace.
#pragma once

#include <pybind11/pybind11.h>

namespace heron::python {

// Adds _trace_case to `module`.
void bind_trace(pybind11::module_& module);

}  // namespace heron::python
