// The parts of the module heron._heron, one registration function each, so
// that a new feature adds a file and a line in module.cpp.
#pragma once

#include <pybind11/pybind11.h>

namespace heron::python {

// heron.Outcome (outcome_type.cpp).
void bind_outcome(pybind11::module_& module);
// run_case, run_cases and run_lines: cases as Python objects (case_calls.cpp).
void bind_case_calls(pybind11::module_& module);
// run_text: line mode from bytes to bytes (text_call.cpp).
void bind_text_call(pybind11::module_& module);
// _trace_case: a case's trace as plain values, for heron.trace_case (trace_type.cpp).
void bind_trace(pybind11::module_& module);
#ifdef HERON_PYTHON_TEST_HOOKS
// _last_call and _interrupt_at, for the tests and benchmarks (test_hooks.cpp).
void bind_test_hooks(pybind11::module_& module);
#endif

}  // namespace heron::python
