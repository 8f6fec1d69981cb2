// FSQRT: the root of a positive normal value (square_root_normal, inline_ops.h)
// and the rest: zeros, negative numbers, infinities, NaNs and denormals.
#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

namespace {

[[gnu::always_inline]] inline Extended square_root_finite(Unpacked a) {
  const NormalRoot r = square_root_normal(a);
  if (!r.exact) raise(flag_inexact);
  return pack(false, r.exponent, r.significand);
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
