// FISTP m64 under rounding to nearest even. Below 10^18 in magnitude this is
// also the integer that the 18-digit packed-decimal store (FBSTP) writes.
#include <limits>

#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

namespace {
constexpr std::int64_t integer_indefinite = std::numeric_limits<std::int64_t>::min();

std::int64_t invalid_integer() {
  raise(flag_invalid);
  return integer_indefinite;
}
}  // namespace

std::int64_t store_int64(Extended a) {
  const Class c = classify(a);
  if (c == Class::zero) return 0;
  if (c != Class::normal && c != Class::denormal) return invalid_integer();  // NaN, infinity
  // A denormal source rounds to zero; only inexact is raised (no denormal
  // operand), as for any value below one half.
  const std::int32_t e = a.exponent_field() - bias;  // value in [2^e, 2^(e+1))
  if (c == Class::denormal || e < -1) {
    raise(flag_inexact);
    return 0;
  }
  const bool negative = a.sign();
  std::uint64_t magnitude;
  std::uint64_t extra;
  if (e >= 63) {
    // Only -2^63 fits.
    if (negative && e == 63 && a.significand == integer_bit) return integer_indefinite;
    return invalid_integer();
  }
  if (e == -1) {
    magnitude = 0;
    extra = a.significand;
  } else {
    magnitude = a.significand >> (63 - e);
    extra = a.significand << (e + 1);
  }
  magnitude += rounds_up(magnitude, extra);
  // After rounding: up to 2^63 - 1, or exactly 2^63 for a negative value.
  if (magnitude > (negative ? integer_bit : integer_bit - 1)) return invalid_integer();
  raise(inexact_if(extra));
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace heron::x87
