// NaN operands and invalid operations, with the hardware's choices:
// - an unsupported encoding makes the operation invalid, whatever the other
//   operand is, and yields the default NaN;
// - a signalling NaN raises invalid and is delivered quieted;
// - of two NaNs the one with the larger significand wins (compared as stored,
//   so a quiet NaN beats a signalling one); on equal significands the
//   positive one.
#include "x87/internal.h"

namespace heron::x87::detail {

Extended invalid_result() {
  raise(flag_invalid);
  return default_nan;
}

namespace {
Extended quieted(Extended a) {
  return Extended{a.significand | quiet_bit, a.sign_exponent};
}
}  // namespace

Extended propagate_nan(Extended a, Extended b) {
  const Class ca = classify(a), cb = classify(b);
  if (ca == Class::unsupported || cb == Class::unsupported) return invalid_result();
  if (ca == Class::signalling_nan || cb == Class::signalling_nan) raise(flag_invalid);
  if (!is_nan_class(cb)) return quieted(a);
  if (!is_nan_class(ca)) return quieted(b);
  if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
  return quieted(a.sign() ? b : a);
}

Extended propagate_nan(Extended a) {
  const Class c = classify(a);
  if (c == Class::unsupported) return invalid_result();
  if (c == Class::signalling_nan) raise(flag_invalid);
  return quieted(a);
}

}  // namespace heron::x87::detail
