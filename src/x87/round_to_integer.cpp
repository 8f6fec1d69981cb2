// FRNDINT under rounding to nearest: ties to even; the sign of a value that
// rounds to zero is kept.
#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

Extended round_to_integer(Extended a) {
  const Class c = classify(a);
  if (c >= Class::quiet_nan) return propagate_nan(a);
  if (c == Class::zero || c == Class::infinity) return a;
  if (c == Class::denormal) {
    raise(flag_denormal | flag_inexact);
    return zero(a.sign());
  }
  const std::int32_t e = a.exponent_field() - bias;  // value in [2^e, 2^(e+1))
  if (e >= 63) return a;                             // no fraction bits
  if (e < -1) {
    raise(flag_inexact);
    return zero(a.sign());
  }
  // The integer part and the fraction bits (round bit on top).
  std::uint64_t integer = e < 0 ? 0 : a.significand >> (63 - e);
  const std::uint64_t fraction = a.significand << (e + 1);
  if (fraction == 0) return a;
  raise(flag_inexact);
  integer += rounds_up(integer, fraction);
  if (integer == 0) return zero(a.sign());
  // The rounded integer has e + 1 bits, or e + 2 after a carry.
  const int shift = std::countl_zero(integer);
  return pack(a.sign(), bias + 63 - shift, integer << shift);
}

}  // namespace heron::x87
