#include "fpenv/fpenv.h"
#include "platform/platform.h"
#include "run/run.h"

namespace heron::run {

const RunHost program_host{&textfile::os_open, &textfile::os_open, &run_error,
                           &fpenv::begin_ending};

void start_up(RunState& run) {
  // Before any file is opened: none may take a standard descriptor's number.
  platform::open_missing_standard_handles();
  // A console run: end_run writes any report to standard output.
  // The run's return point is set before a fault can reach it.
  run.end_with_error = &run_error;
  run.step = 0;
  fpenv::install_fault_handler(run);
  fpenv::reset_fpu();
}

}  // namespace heron::run
