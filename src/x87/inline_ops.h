// The hot operations' normal-operand paths, inline so that the conversions
// and the program compile them in place: add, subtract, multiply, divide, the
// loads, the double store, and the sign operations. Each tests for the common
// case (finite, normal operands; a result in range) and hands everything else
// (zeros, denormals, infinities, NaNs, unsupported encodings, overflow and
// tiny results) to an out-of-line function that follows the full rules, so a
// fast path never skips a flag. The finite paths (and the square root's) are
// shared with chain.h, which ends them in its own rounding step. Included at
// the end of internal.h only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "x87/integer_root.h"
#include "x87/wide.h"

namespace heron::x87 {

namespace detail {

// ---- The out-of-line rest of each operation ---------------------------------------

// Zeros, denormals, infinities and NaNs. `b_sign` is b's sign as added.
Extended add_special(Extended a, Extended b, bool b_sign);
Extended multiply_special(Extended a, Extended b);
Extended divide_special(Extended a, Extended b);
// A double that is zero, denormal, infinite or NaN, as its bits.
Extended load_double_special(std::uint64_t bits);
// A source that is not normal or whose double would not be a normal below
// the top binade.
std::uint64_t store_double_slow(Extended a);

// ---- The double format -------------------------------------------------------------

inline constexpr int double_fraction_bits = 52;
inline constexpr std::int32_t double_bias = 1023;
inline constexpr std::int32_t double_max_exponent = 0x7FF;
inline constexpr std::uint64_t double_fraction_mask = (1ull << double_fraction_bits) - 1;
inline constexpr std::uint64_t double_infinity = 0x7FF0000000000000ull;
inline constexpr std::uint64_t double_quiet_bit = 1ull << 51;
inline constexpr std::uint64_t double_default_nan = 0xFFF8000000000000ull;

// ---- Finite operands, normalised --------------------------------------------------

// The operations on finite normalised operands end in a rounding step given as
// `round`: `Checked` is the unit's own (round_pack: range checks, flags raised
// at once); a Chain (chain.h) rounds the same way and checks the whole chain at
// its end. `cancelled()` is the exact zero of x - x.
struct Checked {
  [[gnu::always_inline]] Extended operator()(bool sign, std::int32_t exponent,
                                             std::uint64_t significand, std::uint64_t extra) const {
    return round_pack(sign, exponent, significand, extra);
  }
  [[gnu::always_inline]] Extended cancelled() const { return zero(false); }
};

template <class Round>
[[gnu::always_inline]] inline auto add_magnitudes(Round&& round, bool sign, std::int32_t ea,
                                                  std::uint64_t sa, std::int32_t eb,
                                                  std::uint64_t sb) {
  if (ea < eb) {
    std::swap(ea, eb);
    std::swap(sa, sb);
  }
  if (ea == eb) {
    // Both integer bits set: the sum always carries into bit 64.
    const std::uint64_t sum = sa + sb;
    return round(sign, ea + 1, (sum >> 1) | integer_bit, sum << 63);
  }
  std::uint64_t extra = 0;
  shift_right_jam(sb, extra, ea - eb);
  std::uint64_t sum = sa + sb;
  if (sum < sa) {
    extra = (sum << 63) | (extra >> 1) | (extra & 1);
    sum = (sum >> 1) | integer_bit;
    ++ea;
  }
  return round(sign, ea, sum, extra);
}

// |a| - |b| with the sign of a; the sign flips when |b| is the larger.
template <class Round>
[[gnu::always_inline]] inline auto subtract_magnitudes(Round&& round, bool sign, std::int32_t ea,
                                                       std::uint64_t sa, std::int32_t eb,
                                                       std::uint64_t sb) {
  if (ea == eb) {
    // Exact: the difference needs no rounding, only normalising (and, for a
    // tiny result, denormalising). x - x is +0 when rounding to nearest.
    if (sa == sb) return round.cancelled();
    if (sa < sb) {
      std::swap(sa, sb);
      sign = !sign;
    }
    const std::uint64_t diff = sa - sb;
    const int shift = std::countl_zero(diff);
    return round(sign, ea - shift, diff << shift, 0);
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
  return round(sign, ea, diff, extra);
}

template <class Round>
[[gnu::always_inline]] inline auto add_finite(Round&& round, bool sa_sign, Unpacked a, bool sb_sign,
                                              Unpacked b) {
  if (sa_sign == sb_sign)
    return add_magnitudes(round, sa_sign, a.exponent, a.significand, b.exponent, b.significand);
  return subtract_magnitudes(round, sa_sign, a.exponent, a.significand, b.exponent, b.significand);
}

[[gnu::always_inline]] inline Extended add_signed(Extended a, Extended b, bool b_sign) {
  if (is_normal(a) && is_normal(b)) [[likely]]
    return add_finite(Checked{}, a.sign(), {a.exponent_field(), a.significand}, b_sign,
                      {b.exponent_field(), b.significand});
  return add_special(a, b, b_sign);
}

template <class Round>
[[gnu::always_inline]] inline auto multiply_finite(Round&& round, bool sign, Unpacked a,
                                                   Unpacked b) {
  // Both significands in [2^63, 2^64): the product lies in [2^126, 2^128).
  // Normalised without a branch, since which half it falls in is random.
  const U128 p = multiply_64x64(a.significand, b.significand);
  const int low = static_cast<int>(~p.hi >> 63);  // 1: below 2^127, shift left once
  const std::uint64_t significand = (p.hi << low) | ((p.lo >> 63) & low);
  return round(sign, a.exponent + b.exponent - bias + 1 - low, significand, p.lo << low);
}

template <class Round>
[[gnu::always_inline]] inline auto divide_finite(Round&& round, bool sign, Unpacked a, Unpacked b) {
  // A power of two divides exactly (the half-perimeter's / 2): the division
  // below would give a's significand and no remainder, so skip its latency.
  if (b.significand == integer_bit)
    return round(sign, a.exponent - b.exponent + bias, a.significand, 0);
  // Scale the dividend so the quotient lands in [2^63, 2^64): halve it when
  // its significand is the larger (no branch; which one is random).
  const bool larger = a.significand >= b.significand;
  const std::uint64_t hi = a.significand >> larger;
  const std::uint64_t lo = (a.significand << 63) & (0 - static_cast<std::uint64_t>(larger));
  // The hardware division: a reciprocal from a table and Newton steps costs
  // more, and even a stored reciprocal of each power of ten (two
  // multiplications and two corrections) measured slower in the whole operation.
  std::uint64_t rem;
  const std::uint64_t q = divide_128by64(hi, lo, b.significand, rem);
  // The rest of the quotient is rem / divisor, in [0, 1): encode whether it is
  // zero, below, at or above one half (an exact half is possible here).
  // Round bit: rem >= divisor - rem; sticky: neither zero nor exactly half.
  // Bitwise, without branches: the comparison is a coin toss.
  const std::uint64_t other = b.significand - rem;
  const std::uint64_t extra = (static_cast<std::uint64_t>(rem >= other) << 63) |
                              (static_cast<std::uint64_t>((rem != 0) & (rem != other)) << 62);
  return round(sign, a.exponent - b.exponent + bias - !larger, q, extra);
}

// FSQRT of a positive normal value: the root of the significand scaled to
// 128 bits, rounded to 64 bits (integer_root.h). A root is never tiny, never
// overflows and never lies exactly halfway between two representable values,
// so this is the one rounding; `exact` says whether it raises inexact.
struct NormalRoot {
  std::int32_t exponent;
  std::uint64_t significand;
  bool exact;
};
[[gnu::always_inline]] inline NormalRoot square_root_normal(Unpacked a) {
  // value = s 2^(E - bias - 63); scale s by 2^63 or 2^64 so the exponent
  // halves exactly and the root has 64 bits. The bias is odd, so the
  // unbiased exponent is even when the field is odd. No branch on the
  // parity, which is random.
  const std::uint64_t even = static_cast<std::uint64_t>(a.exponent) & 1;
  const std::uint64_t hi = a.significand >> even;
  const std::uint64_t lo = (a.significand << 63) & (0 - even);
  const RoundedRoot r = rounded_root_128(hi, lo);
  return {((a.exponent - bias) >> 1) + bias, r.root, r.exact};  // floor(e / 2)
}

// ---- Doubles on the normal path --------------------------------------------------

// A finite non-zero number's fields, unpacked: the sign, the biased exponent
// (as an int, so that a chain can carry one beyond the format's range) and
// the significand with its integer bit.
struct Fields {
  bool sign;
  std::int32_t exponent;
  std::uint64_t significand;
};

inline bool double_is_normal(std::uint64_t bits) {
  const auto e = static_cast<std::uint32_t>((bits >> double_fraction_bits) & 0x7FF);
  return e - 1 < double_max_exponent - 1;
}
// A normal double, exactly; the extended format keeps the fraction left-aligned
// below its explicit integer bit. (Any bits give an integer bit.)
[[gnu::always_inline]] inline Fields normal_double_fields(std::uint64_t bits) {
  const auto e = static_cast<std::int32_t>((bits >> double_fraction_bits) & 0x7FF);
  return {(bits >> 63) != 0, e - double_bias + bias,
          integer_bit | ((bits & double_fraction_mask) << 11)};
}

// A normal source whose double exponent lies in [1, 0x7FD]: rounding can carry
// into the exponent but neither overflow nor leave the normal range.
inline bool stores_as_normal_double(std::int32_t exponent) {
  const std::int32_t e = exponent - bias + double_bias;
  return static_cast<std::uint32_t>(e - 1) < double_max_exponent - 2;
}
// Its double, rounded to nearest even; `extra` is the significand's 11 bits
// below the double's (significand << 53).
[[gnu::always_inline]] inline std::uint64_t store_normal_double(Fields a, std::uint64_t extra) {
  const std::int32_t e = a.exponent - bias + double_bias;
  const std::uint64_t kept = a.significand >> 11;  // 53 bits, integer bit included
  // The integer bit adds 1 to the exponent field, hence e - 1; a carry out of
  // the significand moves on into the exponent by itself.
  return (static_cast<std::uint64_t>(a.sign) << 63) |
         ((static_cast<std::uint64_t>(e - 1) << double_fraction_bits) + kept +
          rounds_up(kept, extra));
}

}  // namespace detail

// ---- The operations ---------------------------------------------------------------

// Always inline: GCC otherwise keeps subtract (and at -O2 more) out of line in
// a caller with several operations, such as the program's formula, and the
// call with its register saves costs as much as the operation.

[[gnu::always_inline]] inline Extended add(Extended a, Extended b) {
  return detail::add_signed(a, b, b.sign());
}
[[gnu::always_inline]] inline Extended subtract(Extended a, Extended b) {
  return detail::add_signed(a, b, !b.sign());
}

[[gnu::always_inline]] inline Extended multiply(Extended a, Extended b) {
  if (detail::is_normal(a) && detail::is_normal(b)) [[likely]]
    return detail::multiply_finite(detail::Checked{}, a.sign() != b.sign(),
                                   {a.exponent_field(), a.significand},
                                   {b.exponent_field(), b.significand});
  return detail::multiply_special(a, b);
}

[[gnu::always_inline]] inline Extended divide(Extended a, Extended b) {
  if (detail::is_normal(a) && detail::is_normal(b)) [[likely]]
    return detail::divide_finite(detail::Checked{}, a.sign() != b.sign(),
                                 {a.exponent_field(), a.significand},
                                 {b.exponent_field(), b.significand});
  return detail::divide_special(a, b);
}

inline Extended negate(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ 0x8000)};
}
inline Extended absolute(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent & 0x7FFF)};
}

inline Extended load_double_bits(std::uint64_t bits) {
  if (detail::double_is_normal(bits)) [[likely]] {
    const detail::Fields f = detail::normal_double_fields(bits);
    return detail::pack(f.sign, f.exponent, f.significand);
  }
  return detail::load_double_special(bits);
}
// memcpy rather than std::bit_cast: the WebAssembly toolchain's library has
// no bit_cast.
inline Extended load_double(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return load_double_bits(bits);
}

inline Extended load_int64(std::int64_t i) {
  using namespace detail;
  const std::uint64_t magnitude =
      i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  if (magnitude == 0) return zero(false);
  const int shift = std::countl_zero(magnitude);
  return pack(i < 0, bias + 63 - shift, magnitude << shift);
}
inline Extended load_int32(std::int32_t i) {
  return load_int64(i);
}

inline std::uint64_t store_double_bits(Extended a) {
  using namespace detail;
  const auto exponent = static_cast<std::int32_t>(a.exponent_field());
  if (stores_as_normal_double(exponent) && (a.significand & integer_bit)) [[likely]] {
    const std::uint64_t extra = a.significand << 53;
    raise(inexact_if(extra));
    return store_normal_double({a.sign(), exponent, a.significand}, extra);
  }
  return store_double_slow(a);
}
inline double store_double(Extended a) {
  const std::uint64_t bits = store_double_bits(a);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace heron::x87
