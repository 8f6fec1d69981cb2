// The platform half of the fault handler: catching real processor faults and
// the console interrupt, and handing them to fault_handler.
#pragma once

#include <cstdint>

namespace heron::fpenv::detail {

// The address reported when the platform gives none.
inline constexpr std::uint32_t unknown_fault_address = 0x00401FFE;

void install_platform_handlers();

}  // namespace heron::fpenv::detail
