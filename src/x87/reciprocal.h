// Division by a divisor whose reciprocal is known: the significands of the
// powers of five (those of the powers of ten, 10^k = 5^k 2^k), which the
// decimal conversions divide by. The 128/64 hardware division sits wholly on
// the dependent chain of its dividend; with the reciprocal from a table the
// quotient takes two multiplications instead. Computing the reciprocal of any
// other divisor (a table estimate and Newton steps) costs more than the
// hardware division, so every other divisor keeps it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "x87/wide.h"

namespace heron::x87::detail {

// v = floor((2^128 - 1) / d) - 2^64 for a normalised d (top bit set), the
// reciprocal of Moeller and Granlund, "Improved division by invariant
// integers": (2^128 - 1) - 2^64 d has the high word 2^64 - 1 - d < d, so the
// quotient fits one word.
constexpr std::uint64_t reciprocal_64(std::uint64_t d) {
  std::uint64_t rem = 0;
  return divide_128by64_portable(~d, ~0ull, d, rem);
}

// (hi:lo) / d for a normalised d and hi < d, with v = reciprocal_64(d); the
// remainder goes to `rem`. The estimate floor((v hi + (hi:lo)) / 2^64) + 1 is
// at most one too large, which shows as the remainder (taken modulo 2^64)
// exceeding the estimate's low word; after that correction it can still be
// one too small, rarely.
inline std::uint64_t divide_128by64_reciprocal(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                               std::uint64_t v, std::uint64_t& rem) {
  U128 q = multiply_64x64(v, hi);
  q.lo += lo;
  q.hi += hi + 1 + (q.lo < lo);
  std::uint64_t r = lo - q.hi * d;
  // Without a branch: whether the estimate was too large is a coin toss.
  const std::uint64_t over = 0 - static_cast<std::uint64_t>(r > q.lo);
  q.hi += over;
  r += d & over;
  if (r >= d) [[unlikely]] {
    ++q.hi;
    r -= d;
  }
  rem = r;
  return q.hi;
}

// The significand of 5^k, k = 1..27 (5^27 < 2^63, so each is exact) and its
// reciprocal, at the index of its count of trailing zero bits: 5^k has
// ceil(k log2 5) bits, a different count for every k, so a divisor needs one
// comparison with the entry its own trailing zeros select. Unused entries
// hold a divisor of 0, which no normalised significand equals.
struct KnownReciprocal {
  std::uint64_t divisor;
  std::uint64_t reciprocal;
};
inline constexpr int max_power_of_five = 27;

constexpr std::array<KnownReciprocal, 64> make_known_reciprocals() {
  std::array<KnownReciprocal, 64> t{};
  std::uint64_t p = 1;
  for (int k = 1; k <= max_power_of_five; ++k) {
    p *= 5;
    const int zeros = std::countl_zero(p);
    const std::uint64_t d = p << zeros;
    // Two powers with the same bit count would make this throw at compile time.
    if (t[zeros].divisor != 0) throw "two powers of five share a bit count";
    t[zeros] = {d, reciprocal_64(d)};
  }
  return t;
}
inline constexpr std::array<KnownReciprocal, 64> known_reciprocals = make_known_reciprocals();

// (hi:lo) / d for a normalised d and hi < d: by the known reciprocal when d
// has one, else by the hardware division.
[[gnu::always_inline]] inline std::uint64_t divide_significands(std::uint64_t hi, std::uint64_t lo,
                                                                std::uint64_t d,
                                                                std::uint64_t& rem) {
  const KnownReciprocal& known = known_reciprocals[std::countr_zero(d)];
  if (known.divisor == d) return divide_128by64_reciprocal(hi, lo, d, known.reciprocal, rem);
  return divide_128by64(hi, lo, d, rem);
}

}  // namespace heron::x87::detail
