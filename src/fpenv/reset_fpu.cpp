/*
 * Returns this thread's floating-point unit to the run's single starting state.
 */
#include "fpenv/fpenv.h"
#include "x87/x87.h"

namespace heron::fpenv {

void reset_fpu() {
  x87::initialise(default_fp_control);
}

}  // namespace heron::fpenv
