// FSTP m64: one rounding of the 64-bit significand to the double's 53 bits
// (fewer in its denormal range), to nearest even.
#include <cstring>

#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

namespace {

constexpr int fraction_bits = 52;
constexpr std::int32_t double_bias = 1023;
constexpr std::int32_t double_max_exponent = 0x7FF;
constexpr std::uint64_t double_infinity = 0x7FF0000000000000ull;
constexpr std::uint64_t double_quiet_bit = 1ull << 51;
constexpr std::uint64_t double_default_nan = 0xFFF8000000000000ull;

double from_bits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

bool rounds_up(std::uint64_t kept, std::uint64_t extra) {
  return extra > integer_bit || (extra == integer_bit && (kept & 1));
}

// A NaN keeps its sign and the top 52 bits of its fraction, quieted.
std::uint64_t nan_bits(Extended a) {
  const Class c = classify(a);
  if (c == Class::unsupported) {
    raise(flag_invalid);
    return double_default_nan;
  }
  if (c == Class::signalling_nan) raise(flag_invalid);
  return (static_cast<std::uint64_t>(a.sign()) << 63) | double_infinity | double_quiet_bit |
         ((a.significand >> 11) & ((1ull << fraction_bits) - 1));
}

std::uint64_t store_bits(Extended a) {
  const std::uint64_t sign = static_cast<std::uint64_t>(a.sign()) << 63;
  const Class c = classify(a);
  if (c == Class::zero) return sign;
  if (c >= Class::quiet_nan) return nan_bits(a);
  if (c == Class::infinity) return sign | double_infinity;
  // A denormal source raises no denormal-operand exception here: it is just
  // far below the double range.
  const Unpacked u = unpack(a);
  std::int32_t e = u.exponent - bias + double_bias;  // the double's biased exponent
  std::uint64_t kept = u.significand >> 11;          // 53 bits, integer bit included
  std::uint64_t extra = u.significand << 53;
  if (e >= 1) {
    if (rounds_up(kept, extra) && ++kept == (1ull << 53)) {
      kept >>= 1;
      ++e;
    }
    if (e >= double_max_exponent) {
      raise(flag_overflow | flag_inexact);
      return sign | double_infinity;
    }
    if (extra) raise(flag_inexact);
    return sign | (static_cast<std::uint64_t>(e) << fraction_bits) |
           (kept & ((1ull << fraction_bits) - 1));
  }
  // Tiny unless rounding to 53 bits with an unbounded exponent reaches the
  // smallest normal double. Denormalised, the integer bit may round up into
  // the exponent field, which then reads 1.
  const bool tiny = !(e == 0 && kept == (1ull << 53) - 1 && rounds_up(kept, extra));
  shift_right_jam(kept, extra, 1 - e);
  if (rounds_up(kept, extra)) ++kept;
  std::uint16_t flags = 0;
  if (tiny && (extra != 0 || !masked(flag_underflow))) flags |= flag_underflow;
  if (extra) flags |= flag_inexact;
  if (flags) raise(flags);
  return sign | kept;
}

}  // namespace

double store_double(Extended a) {
  return from_bits(store_bits(a));
}

}  // namespace heron::x87
