// The conversions written again, independently and plainly, on the hardware
// x87 unit through `long double` (x86 with GCC or Clang only): the reference
// the differential tests compare the software-unit versions with.
#pragma once

#include <cstdint>
#include <string>

#include "x87/x87.h"

namespace heron::realconv::reference {

#if (defined(__x86_64__) || defined(__i386__)) && !defined(HERON_NO_HARDWARE_X87)
inline constexpr bool available = true;
#else
inline constexpr bool available = false;
#endif

struct Parsed {
  x87::Extended value;
  std::int32_t code;
};

// Both run with the hardware control word 0x037F (all exceptions masked,
// 64-bit precision, round to nearest), loaded explicitly on entry.
Parsed parse_decimal(const char* text);
std::string render_real(x87::Extended value, std::int32_t width, std::int32_t decimals);
x87::Extended scale_by_pow10(x87::Extended x, std::int32_t n);
struct Scaled {
  x87::Extended y;
  std::int32_t k;
};
Scaled scale_to_unit(x87::Extended x);

}  // namespace heron::realconv::reference
