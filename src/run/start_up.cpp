#include "fpenv/fpenv.h"
#include "run/run.h"
#include "run/standard_channels.h"

namespace heron::run {

void start_up() {
  // A console run: end_run writes any report to standard output.
  fpenv::install_fault_handler(&run_error);
  fpenv::reset_fpu();
  set_standard_channels_closed();
}

}  // namespace heron::run
