// The parts of the module heron._heron: a table of functions per file, so
// that a new feature adds a file and a line in module.cpp.
#pragma once

#include "api.h"

namespace heron::python {

// heron.Outcome and _outcome (outcome_type.cpp); -1 with an exception set on failure.
int add_outcome(PyObject* module);
// run_case, run_cases and run_lines: cases as Python objects (case_calls.cpp).
extern PyMethodDef case_call_methods[];
// run_text: line mode from bytes to bytes (text_call.cpp).
extern PyMethodDef text_call_methods[];
// _trace_case: a case's trace as plain values, for heron.trace_case (trace_type.cpp).
extern PyMethodDef trace_methods[];
// _escape and _quote: bytes through the library's escaper (escape_call.cpp).
extern PyMethodDef escape_methods[];
#ifdef HERON_PYTHON_TEST_HOOKS
// _last_phases, _last_progress and _interrupt_at, for the tests and benchmarks (test_hooks.cpp).
extern PyMethodDef test_hook_methods[];
#endif

}  // namespace heron::python
