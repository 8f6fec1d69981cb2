#include "fpenv/fpenv.h"
#include "run/run.h"

namespace heron::run {

const RunHost program_host{&textfile::os_open, &textfile::os_open, &run_error};

void start_up() {
  // A console run: end_run writes any report to standard output.
  fpenv::install_fault_handler(&run_error, &current_step);
  fpenv::reset_fpu();
}

}  // namespace heron::run
