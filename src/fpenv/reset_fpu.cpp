#include "fpenv/fpenv.h"
#include "x87/x87.h"

namespace heron::fpenv {

void reset_fpu() {
  x87::initialise();  // FNINIT: flags and pending state cleared, power-on word
  x87::load_control_word(default_fp_control);
}

}  // namespace heron::fpenv
