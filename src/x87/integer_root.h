// The square root of a 128-bit integer, rounded to a 64-bit integer: the core
// of FSQRT, kept apart so it can be tested on its own. Inline, as the hot
// part of the square root.
//
// For n in [2^126, 2^128), without division:
// 1. y ~ 1/sqrt(m), m = n / 2^128 in [1/4, 1): a tangent at the midpoint of
//    one of 768 intervals of m (relative error below 2^-19);
// 2. s0 = m y 2^64 ~ sqrt(n), and with e = 1 - m y^2 one coupled Newton step
//    s0 += s0 e / 2, y += y e / 2 (relative errors now below 2^-37, s0 within
//    about 2^27 of sqrt(n));
// 3. one Newton step on the root, s = s0 + (n - s0^2) y / 2^65, kept to 16
//    fraction bits. In exact arithmetic it overshoots by (s0 - sqrt n)^2 / 2 s0
//    < 2^-10; with the error of y and the truncations, s is within 2^-9 of
//    sqrt(n);
// 4. when the fraction of s is further than 2^-8 from 0 and from 1/2, it
//    decides the rounding and the root is inexact; otherwise the exact
//    remainder n - s^2 decides (settle_root).
// Measured and dropped: s from a second tangent table instead of m y (one
// multiplication less before step 3, but a Newton step with a 128-bit
// remainder in its place: slower), and e scaled so the products need no
// double-word shift (no measurable change).
#pragma once

#include <array>
#include <cstdint>

#include "x87/wide.h"

namespace heron::x87::detail {

struct RoundedRoot {
  std::uint64_t root;  // sqrt(n) rounded to nearest (never a tie)
  bool exact;          // n is root^2
};

// The tangent of y(m) = 1/sqrt(m) at the midpoints m = (2i + 1) / 2^11 of the
// intervals [i/1024, (i+1)/1024), i = 256..1023: y 2^29 and the negated
// slope y^3 / 2, also scaled by 2^29.
struct Tangent {
  std::uint32_t value;
  std::uint32_t slope;
};
inline constexpr int first_interval = 256;

constexpr std::uint64_t integer_sqrt(std::uint64_t n) {
  std::uint64_t r = 0;
  for (std::uint64_t bit = 1ull << 62; bit != 0; bit >>= 2) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// y 2^29 = sqrt(2^58 / m) = sqrt(2^69 / (2i + 1)), and y^3 2^29 / 2.
constexpr std::array<Tangent, 1024 - first_interval> make_rsqrt_tangents() {
  std::array<Tangent, 1024 - first_interval> t{};
  for (int i = first_interval; i < 1024; ++i) {
    const std::uint64_t y = integer_sqrt(((1ull << 63) / (2 * i + 1)) << 6);
    const std::uint64_t y3 = ((y * y) >> 29) * y >> 29;
    t[i - first_interval] = {static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(y3 >> 1)};
  }
  return t;
}
inline constexpr std::array<Tangent, 1024 - first_interval> rsqrt_tangents = make_rsqrt_tangents();

// The rounded root from the exact remainder, for an s within 1.5 of sqrt(n).
RoundedRoot settle_root(std::uint64_t hi, std::uint64_t lo, std::uint64_t s);

// (a b) / 2^shift rounded down, for a signed a and b < 2^63 whose scaled
// product fits a signed word; 0 < shift < 128.
inline std::int64_t multiply_shift(std::int64_t a, std::uint64_t b, int shift) {
#if HERON_X87_INT128
  return static_cast<std::int64_t>((static_cast<__int128>(a) * static_cast<std::int64_t>(b)) >>
                                   shift);
#else
  const bool negative = a < 0;
  const U128 p = multiply_64x64(
      negative ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a), b);
  std::uint64_t q = shift >= 64 ? p.hi >> (shift - 64) : (p.hi << (64 - shift)) | (p.lo >> shift);
  const bool rest =
      shift >= 64 ? (p.lo | (p.hi << (128 - shift))) != 0 : (p.lo << (64 - shift)) != 0;
  if (negative) q = 0 - q - rest;  // -ceil(|a b| / 2^shift)
  return static_cast<std::int64_t>(q);
#endif
}

inline RoundedRoot rounded_root_128(std::uint64_t hi, std::uint64_t lo) {
  // 1. y 2^61.
  const std::uint64_t interval = hi >> 54;
  const Tangent& t = rsqrt_tangents[interval - first_interval];
  // The distance from the midpoint, (hi mod 2^54 - 2^53) / 2^22: flipping bit
  // 53 (moved to the sign) subtracts the midpoint.
  const std::int64_t dx = static_cast<std::int64_t>((hi << 10) ^ (1ull << 63)) >> 32;
  const std::int64_t y = static_cast<std::int64_t>(static_cast<std::uint64_t>(t.value) << 32) -
                         ((static_cast<std::int64_t>(t.slope) * dx) >> 10);
  const std::uint64_t y0 = static_cast<std::uint64_t>(y);

  // 2. s = m y0 2^61 ~ sqrt(m) 2^61, and e = 1 - m y0^2 = 1 - s y0; then one
  //    coupled Newton step refines both: s += s e / 2, y += y e / 2.
  const std::uint64_t sm = multiply_64x64(hi, y0).hi;
  const std::int64_t e =
      static_cast<std::int64_t>((1ull << 58) - multiply_64x64(sm, y0).hi);  // e 2^58
  const std::uint64_t s61 = sm + static_cast<std::uint64_t>(multiply_shift(e, sm, 59));
  const std::uint64_t yu = y0 + static_cast<std::uint64_t>(multiply_shift(e, y0, 59));
  // sqrt(n) = sqrt(m) 2^64, saturated below 2^64.
  const std::uint64_t s0 = s61 >= (1ull << 61) ? ~0ull : s61 << 3;

  // 3. The correction (n - s0^2) y / 2^65 in units of 2^-16; the remainder is
  //    below 2^92 in magnitude, so r0 / 2^32 fits a signed word.
  const U128 sq = multiply_64x64(s0, s0);
  const std::uint64_t r0_hi = hi - sq.hi - (lo < sq.lo), r0_lo = lo - sq.lo;
  const std::int64_t r0_top = static_cast<std::int64_t>((r0_hi << 32) | (r0_lo >> 32));
  const std::int64_t correction = multiply_shift(r0_top, yu, 94 - 16);
  const std::uint64_t s = s0 + static_cast<std::uint64_t>(correction >> 16);
  const std::uint64_t fraction = static_cast<std::uint64_t>(correction) & 0xFFFF;

  // 4. A fraction within 2^-8 of 0 or 1/2 (or a saturated estimate) needs the
  //    exact remainder.
  constexpr std::uint64_t margin = 1 << 8;
  if (((fraction + margin) & 0x7FFF) <= 2 * margin || s0 == ~0ull) [[unlikely]]
    return settle_root(hi, lo, s);
  return {s + (fraction >> 15), false};
}

}  // namespace heron::x87::detail
