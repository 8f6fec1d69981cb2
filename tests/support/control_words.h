// The two control words the tests, benchmarks and fuzz targets load, by name.
#pragma once

#include <cstdint>

#include "x87/x87.h"

namespace heron::test {

// All six exceptions masked, 64-bit precision, round to nearest: the word
// FNINIT loads, under which an operation only raises flags.
inline constexpr std::uint16_t masked_control = 0x037F;
static_assert(masked_control == x87::power_on_control);

// The run's word: invalid operation, zero divide and overflow unmasked (they
// fault), the rest masked; 64-bit precision, round to nearest.
inline constexpr std::uint16_t program_control = 0x1332;

}  // namespace heron::test
