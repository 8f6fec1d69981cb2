// Real processor faults on WebAssembly: there are none to catch. A trap
// (an unreachable instruction, a memory access out of bounds) ends the module
// at once in the host, with no signal and no way back into it; Node keeps
// Ctrl-C to itself. The arithmetic faults are the software unit's own and
// reach fault_handler without the platform.
#include "fpenv/platform_faults.h"

namespace heron::fpenv::detail {

void install_platform_handlers() {}

// No interrupt ever claims the end of a run here.
void yield_to_interrupt() {}

}  // namespace heron::fpenv::detail
