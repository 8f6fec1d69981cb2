// FADD and FSUB: a subtraction is an addition of the negated operand, and an
// addition splits into adding or subtracting magnitudes by the signs.
#include <utility>

#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

namespace {

Extended add_magnitudes(bool sign, std::int32_t ea, std::uint64_t sa, std::int32_t eb,
                        std::uint64_t sb) {
  if (ea < eb) {
    std::swap(ea, eb);
    std::swap(sa, sb);
  }
  if (ea == eb) {
    // Both integer bits set: the sum always carries into bit 64.
    const std::uint64_t sum = sa + sb;
    return round_pack(sign, ea + 1, (sum >> 1) | integer_bit, sum << 63);
  }
  std::uint64_t extra = 0;
  shift_right_jam(sb, extra, ea - eb);
  std::uint64_t sum = sa + sb;
  if (sum < sa) {
    extra = (sum << 63) | (extra >> 1) | (extra & 1);
    sum = (sum >> 1) | integer_bit;
    ++ea;
  }
  return round_pack(sign, ea, sum, extra);
}

// |a| - |b| with the sign of a; the sign flips when |b| is the larger.
Extended subtract_magnitudes(bool sign, std::int32_t ea, std::uint64_t sa, std::int32_t eb,
                             std::uint64_t sb) {
  if (ea == eb) {
    // Exact: the difference needs no rounding, only normalising (and, for a
    // tiny result, denormalising). x - x is +0 when rounding to nearest.
    if (sa == sb) return zero(false);
    if (sa < sb) {
      std::swap(sa, sb);
      sign = !sign;
    }
    const std::uint64_t diff = sa - sb;
    const int shift = std::countl_zero(diff);
    return round_pack(sign, ea - shift, diff << shift, 0);
  }
  if (ea < eb) {
    std::swap(ea, eb);
    std::swap(sa, sb);
    sign = !sign;
  }
  std::uint64_t extra = 0;
  shift_right_jam(sb, extra, ea - eb);
  // (sa:0) - (sb:extra). Exponents two or more apart lose at most one bit to
  // cancellation; one apart, any number, but then extra holds a single exact bit.
  std::uint64_t diff = sa - sb - (extra != 0);
  extra = 0 - extra;
  if (!(diff & integer_bit)) {
    if (diff == 0) {
      diff = extra;
      extra = 0;
      ea -= 64;
    }
    const int shift = std::countl_zero(diff);
    if (shift) {
      diff = (diff << shift) | (extra >> (64 - shift));
      extra <<= shift;
      ea -= shift;
    }
  }
  return round_pack(sign, ea, diff, extra);
}

Extended add_finite(bool sa_sign, Unpacked a, bool sb_sign, Unpacked b) {
  if (sa_sign == sb_sign)
    return add_magnitudes(sa_sign, a.exponent, a.significand, b.exponent, b.significand);
  return subtract_magnitudes(sa_sign, a.exponent, a.significand, b.exponent, b.significand);
}

// Zeros, denormals, infinities and NaNs. `b_sign` is b's sign as added.
[[gnu::noinline]] Extended add_special(Extended a, Extended b, bool b_sign) {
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
  return add_finite(a.sign(), unpack(a), b_sign, unpack(b));
}

Extended add_signed(Extended a, Extended b, bool b_sign) {
  if (is_normal(a) && is_normal(b)) [[likely]]
    return add_finite(a.sign(), {a.exponent_field(), a.significand}, b_sign,
                      {b.exponent_field(), b.significand});
  return add_special(a, b, b_sign);
}

}  // namespace

Extended add(Extended a, Extended b) {
  return add_signed(a, b, b.sign());
}
Extended subtract(Extended a, Extended b) {
  return add_signed(a, b, !b.sign());
}

}  // namespace heron::x87
