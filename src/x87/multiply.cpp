// FMUL outside the inline normal path (inline_ops.h), which rounds the
// 128-bit product of the significands once.
#include "x87/internal.h"

namespace heron::x87::detail {

Extended multiply_special(Extended a, Extended b) {
  const Class ca = classify(a), cb = classify(b);
  if (ca >= Class::quiet_nan || cb >= Class::quiet_nan) return propagate_nan(a, b);
  if (ca == Class::denormal || cb == Class::denormal) raise(flag_denormal);
  const bool sign = a.sign() != b.sign();
  if (ca == Class::infinity || cb == Class::infinity) {
    if (ca == Class::zero || cb == Class::zero) return invalid_result();  // 0 x inf
    return infinity(sign);
  }
  if (ca == Class::zero || cb == Class::zero) return zero(sign);
  return multiply_finite(Checked{}, sign, unpack(a), unpack(b));
}

}  // namespace heron::x87::detail
