// FSTP m64 outside its inline fast path (inline_ops.h): zeros, NaNs,
// infinities, values that overflow or fall into the double's denormal range,
// and denormal or unsupported sources.
#include "x87/internal.h"

namespace heron::x87::detail {

namespace {

// A NaN keeps its sign and the top 52 bits of its fraction, quieted.
std::uint64_t nan_bits(Extended a) {
  const Class c = classify(a);
  if (c == Class::unsupported) {
    raise(flag_invalid);
    return double_default_nan;
  }
  if (c == Class::signalling_nan) raise(flag_invalid);
  return (static_cast<std::uint64_t>(a.sign()) << 63) | double_infinity | double_quiet_bit |
         ((a.significand >> 11) & double_fraction_mask);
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
  const std::uint64_t extra = u.significand << 53;
  if (e >= 1) {
    if (rounds_up(kept, extra) && ++kept == (1ull << 53)) {
      kept >>= 1;
      ++e;
    }
    if (e >= double_max_exponent) {
      raise(flag_overflow | flag_inexact);
      return sign | double_infinity;
    }
    raise(inexact_if(extra));
    return sign | (static_cast<std::uint64_t>(e) << double_fraction_bits) |
           (kept & double_fraction_mask);
  }
  // Denormalised, the integer bit may round up into the exponent field, which
  // then reads 1.
  return sign | round_tiny(e, kept, extra, 53);
}

}  // namespace

std::uint64_t store_double_slow(Extended a) {
  return store_bits(a);
}

}  // namespace heron::x87::detail
