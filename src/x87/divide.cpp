// FDIV: a 64-bit quotient of the significands from one 128/64 division; the
// remainder against half the divisor gives the round and sticky bits.
#include "x87/internal.h"
#include "x87/wide.h"

namespace heron::x87 {

using namespace detail;

namespace {

Extended divide_finite(bool sign, Unpacked a, Unpacked b) {
  std::int32_t exponent = a.exponent - b.exponent + bias;
  std::uint64_t rem;
  std::uint64_t q;
  // Scale the dividend so the quotient lands in [2^63, 2^64).
  if (a.significand >= b.significand) {
    q = divide_128by64(a.significand >> 1, a.significand << 63, b.significand, rem);
  } else {
    q = divide_128by64(a.significand, 0, b.significand, rem);
    --exponent;
  }
  // The rest of the quotient is rem / divisor, in [0, 1): encode whether it is
  // zero, below, at or above one half (an exact half is possible here).
  std::uint64_t extra = 0;
  if (rem != 0) {
    const std::uint64_t other = b.significand - rem;
    extra = rem > other    ? 0xC000000000000000ull
            : rem == other ? integer_bit
                           : 0x4000000000000000ull;
  }
  return round_pack(sign, exponent, q, extra);
}

[[gnu::noinline]] Extended divide_special(Extended a, Extended b) {
  const Class ca = classify(a), cb = classify(b);
  if (ca >= Class::quiet_nan || cb >= Class::quiet_nan) return propagate_nan(a, b);
  const bool sign = a.sign() != b.sign();
  if (cb == Class::zero) {
    if (ca == Class::zero) return invalid_result();  // 0 / 0
    // A finite dividend (a denormal raising nothing else) divides by zero;
    // an infinite one just stays infinite.
    if (ca != Class::infinity) raise(flag_zero_divide);
    return infinity(sign);
  }
  if (ca == Class::denormal || cb == Class::denormal) raise(flag_denormal);
  if (ca == Class::infinity) {
    if (cb == Class::infinity) return invalid_result();  // inf / inf
    return infinity(sign);
  }
  if (cb == Class::infinity || ca == Class::zero) return zero(sign);
  return divide_finite(sign, unpack(a), unpack(b));
}

}  // namespace

Extended divide(Extended a, Extended b) {
  if (is_normal(a) && is_normal(b)) [[likely]]
    return divide_finite(a.sign() != b.sign(), {a.exponent_field(), a.significand},
                         {b.exponent_field(), b.significand});
  return divide_special(a, b);
}

}  // namespace heron::x87
