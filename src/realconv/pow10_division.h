// x / 10^m for 1 <= m <= 27 (internal to realconv): the unit's division by
// the table power pow10_step1[m], with its 128-by-64-bit integer division
// done by a multiplication with a precomputed reciprocal instead of the
// hardware divide instruction, whose latency dominated the scaling.
//
// Why the result and flags are the unit's: the unit divides normal operands
// by forming the quotient q and remainder r of (significand of x, shifted)
// by the divisor's significand d, then rounds q by r (divide_finite in the
// unit). The algorithm below (division by an invariant integer with a
// precomputed reciprocal, Moller and Granlund 2011, algorithm 4) gives
// exactly the same q and r for any dividend whose high word is below d, and
// the rounding is then the unit's own code. 10^m for m <= 27 is exact, so
// d = 5^m shifted to the top bit; a test checks these against the table.
#pragma once

#include <bit>
#include <cstdint>

#include "x87/x87.h"

namespace heron::realconv::detail {

using x87::Extended;

inline constexpr std::int32_t max_exact_pow10 = 27;

struct Pow10Divisor {
  std::uint64_t significand;  // 10^m normalised: integer bit at bit 63
  std::uint64_t reciprocal;   // floor((2^128 - 1) / significand) - 2^64
  std::uint16_t exponent_field;
};

inline constexpr struct Pow10Divisors {
  Pow10Divisor at[max_exact_pow10 + 1];
} pow10_divisors = [] {
  Pow10Divisors t{};
  std::uint64_t five = 1;  // 5^m
  for (std::int32_t m = 0; m <= max_exact_pow10; ++m, five *= 5) {
    const int top = 63 - std::countl_zero(five);  // 10^m = 5^m x 2^m in [2^(top+m), 2^(top+m+1))
    Pow10Divisor& p = t.at[m];
    p.significand = five << (63 - top);
    std::uint64_t unused = 0;
    // (2^128 - 1) - 2^64 d = (2^64 - 1 - d) x 2^64 + (2^64 - 1), whose high word is below d.
    p.reciprocal = x87::detail::divide_128by64_portable(~p.significand, ~0ull, p.significand, unused);
    p.exponent_field = static_cast<std::uint16_t>(Extended::exponent_bias + top + m);
  }
  return t;
}();

// (hi:lo) / d and its remainder, for a normalised d and hi < d.
[[gnu::always_inline]] inline std::uint64_t divide_by_reciprocal(std::uint64_t hi, std::uint64_t lo,
                                                                 const Pow10Divisor& divisor,
                                                                 std::uint64_t& remainder) {
  const std::uint64_t d = divisor.significand;
  const x87::detail::U128 product = x87::detail::multiply_64x64(divisor.reciprocal, hi);
  const std::uint64_t q0 = product.lo + lo;
  std::uint64_t q1 = product.hi + hi + 1 + (q0 < lo);
  std::uint64_t r = lo - q1 * d;
  if (r > q0) {  // the estimate was one too large
    --q1;
    r += d;
  }
  if (r >= d) [[unlikely]] {  // one too small
    ++q1;
    r -= d;
  }
  remainder = r;
  return q1;
}

// Two ways to the same quotient and remainder. The reciprocal has the
// shorter latency, for a division on the critical path (the render's
// scaling, whose every step waits for the last). The hardware's 128-by-64
// division takes fewer instructions, for divisions that overlap with other
// work (reading, where the next side's scan does not wait for this side's
// value); only x86-64 has one, elsewhere both are the reciprocal.
enum class QuotientBy { reciprocal, fewest_instructions };

// x / 10^m for a positive normal x and 1 <= m <= 27, as x87::divide(x,
// pow10_step1[m]) gives it, for quotients in the normal range (x at least
// 10^m / 2^16000 or so; the callers' values are far above).
template <QuotientBy way = QuotientBy::reciprocal>
[[gnu::always_inline]] inline Extended divide_by_pow10(Extended x, std::int32_t m) {
  const Pow10Divisor& divisor = pow10_divisors.at[m];
  // As the unit does: halve the dividend when its significand is the
  // larger, so the quotient lands in [2^63, 2^64).
  const bool larger = x.significand >= divisor.significand;
  const std::uint64_t hi = x.significand >> larger;
  const std::uint64_t lo = (x.significand << 63) & (0 - static_cast<std::uint64_t>(larger));
  std::uint64_t rem;
#if HERON_X87_INT128 && defined(__x86_64__)
  const std::uint64_t q = way == QuotientBy::fewest_instructions
                              ? x87::detail::divide_128by64(hi, lo, divisor.significand, rem)
                              : divide_by_reciprocal(hi, lo, divisor, rem);
#else
  const std::uint64_t q = divide_by_reciprocal(hi, lo, divisor, rem);
#endif
  const std::uint64_t other = divisor.significand - rem;
  const std::uint64_t extra = (static_cast<std::uint64_t>(rem >= other) << 63) |
                              (static_cast<std::uint64_t>((rem != 0) & (rem != other)) << 62);
  return x87::detail::round_pack(x.sign(),
                                 static_cast<std::int32_t>(x.exponent_field()) -
                                     divisor.exponent_field + Extended::exponent_bias - !larger,
                                 q, extra);
}

}  // namespace heron::realconv::detail
