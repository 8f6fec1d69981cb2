// FDIV outside the inline normal path (inline_ops.h), which takes a 64-bit
// quotient of the significands from one 128/64 division and the remainder
// against half the divisor as the round and sticky bits.
#include "x87/internal.h"

namespace heron::x87::detail {

Extended divide_special(Extended a, Extended b) {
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
  return divide_finite(Checked{}, sign, unpack(a), unpack(b));
}

}  // namespace heron::x87::detail
