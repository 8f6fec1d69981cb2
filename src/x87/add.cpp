// FADD and FSUB outside the inline normal path (inline_ops.h): a subtraction
// is an addition of the negated operand, and an addition splits into adding
// or subtracting magnitudes by the signs.
#include "x87/internal.h"

namespace heron::x87::detail {

Extended add_special(Extended a, Extended b, bool b_sign) {
  const Class ca = classify(a), cb = classify(b);
  if (ca >= Class::quiet_nan || cb >= Class::quiet_nan) return propagate_nan(a, b);
  if (ca == Class::denormal || cb == Class::denormal) raise(flag_denormal);
  if (ca == Class::infinity) {
    if (cb == Class::infinity && a.sign() != b_sign) return invalid_result();  // inf - inf
    return a;
  }
  if (cb == Class::infinity) return infinity(b_sign);
  if (ca == Class::zero) {
    // 0 + 0 is -0 only when both are -0 (rounding to nearest).
    if (cb == Class::zero) return zero(a.sign() && b_sign);
    const Unpacked ub = unpack(b);
    return round_pack(b_sign, ub.exponent, ub.significand, 0);
  }
  if (cb == Class::zero) {
    const Unpacked ua = unpack(a);
    return round_pack(a.sign(), ua.exponent, ua.significand, 0);
  }
  return add_finite(Checked{}, a.sign(), unpack(a), b_sign, unpack(b));
}

}  // namespace heron::x87::detail
