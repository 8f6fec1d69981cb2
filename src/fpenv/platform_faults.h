// The platform half of the fault handler: catching real processor faults and
// the console interrupt, and handing them to fault_handler.
#pragma once

#include <cstdint>

namespace heron::fpenv::detail {

// The address reported when the platform gives none.
inline constexpr std::uint32_t unknown_fault_address = 0x00401FFE;

void install_platform_handlers();

// A new run has not begun to end (install_fault_handler).
void reset_ending();
// An interrupt asks to end the run: true, and the end is its own, unless the
// run has begun to end already (then the interrupt is ignored).
bool claim_interrupt();
// begin_ending found the end claimed by an interrupt. Returns when the caller
// is that interrupt's handler; on any other thread it waits for the handler
// to end the process, and never returns.
void yield_to_interrupt();

}  // namespace heron::fpenv::detail
