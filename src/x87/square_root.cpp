// FSQRT: the square root of the significand scaled to 128 bits, rounded to
// 64 bits (integer_root.cpp). A root is never tiny, never overflows and never
// lies exactly halfway between two representable values, so this is the one
// rounding.
#include "x87/integer_root.h"
#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

namespace {

[[gnu::always_inline]] inline Extended square_root_finite(Unpacked a) {
  // value = s 2^(E - bias - 63); scale s by 2^63 or 2^64 so the exponent
  // halves exactly and the root has 64 bits. The bias is odd, so the
  // unbiased exponent is even when the field is odd. No branch on the
  // parity, which is random.
  const std::uint64_t even = static_cast<std::uint64_t>(a.exponent) & 1;
  const std::uint64_t hi = a.significand >> even;
  const std::uint64_t lo = (a.significand << 63) & (0 - even);
  const RoundedRoot r = rounded_root_128(hi, lo);
  if (!r.exact) raise(flag_inexact);
  return pack(false, ((a.exponent - bias) >> 1) + bias, r.root);  // floor(e / 2)
}

[[gnu::noinline]] Extended square_root_special(Extended a) {
  const Class c = classify(a);
  if (c >= Class::quiet_nan) return propagate_nan(a);
  if (c == Class::zero) return a;  // sqrt(-0) = -0
  if (a.sign()) return invalid_result();
  if (c == Class::infinity) return a;
  raise(flag_denormal);
  return square_root_finite(unpack(a));
}

}  // namespace

Extended square_root(Extended a) {
  // A positive normal number: the sign bit makes the field test fail.
  if (static_cast<std::uint16_t>(a.sign_exponent - 1) < max_exponent - 1 &&
      (a.significand & integer_bit)) [[likely]]
    return square_root_finite({a.exponent_field(), a.significand});
  return square_root_special(a);
}

}  // namespace heron::x87
