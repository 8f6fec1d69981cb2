// Test-only functions, built with HERON_PYTHON_TEST_HOOKS (test and
// benchmark builds): what the last call did, and the Ctrl-C seam.
#include <string>

#include "bindings.h"
#include "signal_check.h"

namespace py = pybind11;

namespace heron::python {
namespace {

Phase phase_named(const std::string& name) {
  if (name == "take") return Phase::take;
  if (name == "run") return Phase::run;
  if (name == "make") return Phase::make;
  throw py::value_error("phase must be 'take', 'run' or 'make', not '" + name + "'");
}

}  // namespace

void bind_test_hooks(py::module_& module) {
  module.def(
      "_last_phases",
      [] {
        return py::make_tuple(last_call.take_seconds, last_call.run_seconds,
                              last_call.make_seconds);
      },
      "Seconds the last call of this thread spent taking the cases, running them and making the "
      "results.");
  module.def(
      "_last_progress",
      [] { return py::make_tuple(last_call.taken, last_call.steps, last_call.made); },
      "Items the last call of this thread took, steps it ran (chunks, pieces of long cases) and "
      "results it made.");
  module.def(
      "_interrupt_at",
      [](const std::string& phase, std::size_t item) { arm_interrupt(phase_named(phase), item); },
      py::arg("phase"), py::arg("item"),
      "The next call raises SIGINT at its item-th item of phase 'take', 'run' (steps: the thread "
      "that raises waits until the call has seen it) or 'make'; 0 disarms.");
}

}  // namespace heron::python
