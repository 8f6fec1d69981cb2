// FUCOM: an unordered comparison raises invalid only for a signalling NaN (or
// an unsupported encoding); +0 and -0 are equal.
#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

namespace {
Ordering compare_magnitudes(Unpacked a, Unpacked b) {
  if (a.exponent != b.exponent) return a.exponent < b.exponent ? Ordering::less : Ordering::greater;
  if (a.significand != b.significand)
    return a.significand < b.significand ? Ordering::less : Ordering::greater;
  return Ordering::equal;
}

Ordering reversed(Ordering o) {
  return o == Ordering::less ? Ordering::greater : o == Ordering::greater ? Ordering::less : o;
}
}  // namespace

Ordering compare(Extended a, Extended b) {
  if (is_normal(a) && is_normal(b)) [[likely]] {
    // Two normal numbers: by sign, then by exponent and significand.
    if (a.sign() != b.sign()) return a.sign() ? Ordering::less : Ordering::greater;
    const Ordering m = compare_magnitudes({a.exponent_field(), a.significand},
                                          {b.exponent_field(), b.significand});
    return a.sign() ? reversed(m) : m;
  }
  const Class ca = classify(a), cb = classify(b);
  if (ca >= Class::quiet_nan || cb >= Class::quiet_nan) {
    if (ca >= Class::signalling_nan || cb >= Class::signalling_nan) raise(flag_invalid);
    return Ordering::unordered;
  }
  if (ca == Class::denormal || cb == Class::denormal) raise(flag_denormal);
  if (ca == Class::zero || cb == Class::zero) {
    if (ca == cb) return Ordering::equal;
    if (ca == Class::zero) return b.sign() ? Ordering::greater : Ordering::less;
    return a.sign() ? Ordering::less : Ordering::greater;
  }
  if (a.sign() != b.sign()) return a.sign() ? Ordering::less : Ordering::greater;
  // Same sign; unpacking makes a pseudo-denormal equal to its normal twin.
  const Ordering m = compare_magnitudes(unpack(a), unpack(b));
  return a.sign() ? reversed(m) : m;
}

}  // namespace heron::x87
