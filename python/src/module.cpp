// The extension module heron._heron. The package heron (heron/__init__.py)
// gives its functions their documented signatures; a feature here is one
// registration function (bindings.h).
#include <heron/heron.h>
#include <pybind11/pybind11.h>

#include "bindings.h"

PYBIND11_MODULE(_heron, module) {
  using namespace heron::python;
  module.doc() = "The compiled part of the heron package (see help(heron)).";
  bind_outcome(module);
  bind_case_calls(module);
  bind_text_call(module);
  bind_trace(module);
#ifdef HERON_PYTHON_TEST_HOOKS
  bind_test_hooks(module);
#endif
  module.attr("__version__") = heron::version();
}
