// FMUL: the 128-bit product of the significands, rounded once.
#include "x87/internal.h"
#include "x87/wide.h"

namespace heron::x87 {

using namespace detail;

namespace {

Extended multiply_finite(bool sign, Unpacked a, Unpacked b) {
  // Both significands in [2^63, 2^64): the product lies in [2^126, 2^128).
  const U128 p = multiply_64x64(a.significand, b.significand);
  const std::int32_t exponent = a.exponent + b.exponent - bias;
  if (p.hi & integer_bit) return round_pack(sign, exponent + 1, p.hi, p.lo);
  return round_pack(sign, exponent, (p.hi << 1) | (p.lo >> 63), p.lo << 1);
}

[[gnu::noinline]] Extended multiply_special(Extended a, Extended b) {
  const Class ca = classify(a), cb = classify(b);
  if (ca >= Class::quiet_nan || cb >= Class::quiet_nan) return propagate_nan(a, b);
  if (ca == Class::denormal || cb == Class::denormal) raise(flag_denormal);
  const bool sign = a.sign() != b.sign();
  if (ca == Class::infinity || cb == Class::infinity) {
    if (ca == Class::zero || cb == Class::zero) return invalid_result();  // 0 x inf
    return infinity(sign);
  }
  if (ca == Class::zero || cb == Class::zero) return zero(sign);
  return multiply_finite(sign, unpack(a), unpack(b));
}

}  // namespace

Extended multiply(Extended a, Extended b) {
  if (is_normal(a) && is_normal(b)) [[likely]]
    return multiply_finite(a.sign() != b.sign(), {a.exponent_field(), a.significand},
                           {b.exponent_field(), b.significand});
  return multiply_special(a, b);
}

}  // namespace heron::x87
