#include "fpenv/fpenv.h"
#include "platform/platform.h"
#include "run/run.h"
#include "run/standard_channels.h"

namespace heron::run {

void start_up() {
  // Before any file is opened: none may take a standard descriptor's number.
  platform::open_missing_standard_handles();
  // A console run: end_run writes any report to standard output.
  fpenv::install_fault_handler(&run_error);
  fpenv::reset_fpu();
  set_standard_channels_closed();
}

}  // namespace heron::run
