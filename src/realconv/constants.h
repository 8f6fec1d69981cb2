// Exact constants shared by the conversions (internal to realconv).
#pragma once

#include <bit>
#include <cstdint>

#include "x87/x87.h"

namespace heron::realconv::detail {

using x87::Extended;

// A non-negative integer below 2^64 as the extended value it loads to
// exactly; lets the constants the legacy code holds as doubles (10.0, 1.0e17,
// 1.0e18) and the digit values be compile-time bit patterns.
constexpr Extended exact_integer(std::uint64_t i) {
  if (i == 0) return x87::positive_zero;
  const int top = 63 - std::countl_zero(i);
  return Extended::from_fields(false, static_cast<std::uint16_t>(Extended::exponent_bias + top),
                               i << (63 - top));
}

inline constexpr Extended ten = exact_integer(10);
inline constexpr Extended ten_pow17 = exact_integer(100000000000000000ull);
inline constexpr Extended ten_pow18 = exact_integer(1000000000000000000ull);

// Scaling by a decimal exponent of this magnitude or more needs no arithmetic:
// the result is +infinity or +0 whatever the value.
inline constexpr std::int32_t exponent_limit = 5120;

}  // namespace heron::realconv::detail
