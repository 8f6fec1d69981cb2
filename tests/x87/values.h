// Named extended values for the table tests, written as fields so the tables
// mean the same on every host.
#pragma once

#include <cstdint>

#include "x87/x87.h"

namespace heron::x87::testing {

constexpr Extended ext(bool sign, std::uint16_t exponent, std::uint64_t significand) {
  return Extended::from_fields(sign, exponent, significand);
}

inline constexpr std::uint64_t top = 1ull << 63;
inline constexpr std::uint16_t unit = 0x3FFF;  // biased exponent of [1, 2)

inline constexpr Extended one = ext(false, unit, top);
inline constexpr Extended minus_one = ext(true, unit, top);
inline constexpr Extended two = ext(false, unit + 1, top);
inline constexpr Extended three = ext(false, unit + 1, 0xC000000000000000ull);
inline constexpr Extended half = ext(false, unit - 1, top);
inline constexpr Extended minus_zero = ext(true, 0, 0);
inline constexpr Extended largest = ext(false, 0x7FFE, ~0ull);
inline constexpr Extended smallest_normal = ext(false, 1, top);
inline constexpr Extended smallest_denormal = ext(false, 0, 1);
inline constexpr Extended quiet_nan = ext(false, 0x7FFF, 0xC000000000000001ull);
inline constexpr Extended signalling_nan = ext(false, 0x7FFF, 0x8000000000000001ull);
inline constexpr Extended unnormal = ext(false, unit, 0x4000000000000000ull);
inline constexpr Extended pseudo_denormal = ext(false, 0, top | 5);

// 2^k for an unbiased k within the normal range.
constexpr Extended power_of_two(int k) {
  return ext(false, static_cast<std::uint16_t>(unit + k), top);
}

}  // namespace heron::x87::testing
