// The fixed form's digits as one integer (internal to realconv): the fused
// equivalent of make_digits for the values the program prints, and what the
// text writers share with it.
#pragma once

#include <bit>
#include <cstdint>

#include "realconv/constants.h"
#include "x87/x87.h"

namespace heron::realconv::detail {

using x87::Extended;

// "00" to "99": two digits a step, instead of one `% 10` a digit.
inline constexpr struct DigitPairs {
  char text[200];
} digit_pairs = [] {
  DigitPairs t{};
  for (int i = 0; i < 100; ++i) {
    t.text[2 * i] = static_cast<char>('0' + i / 10);
    t.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// 10^0 to 10^18.
inline constexpr std::uint64_t decimal_powers[19] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
};

// The places rounded_digits serves: n from 1 to 17 (from 18 on make_digits
// rounds nothing and pads with zeros).
inline constexpr std::int32_t max_rounded_places = 17;

// Whether rounded_digits takes y: a positive normal value in [2^-56, 16), so
// that y x 10^17 lies in [1, 2^61) (10^17 > 2^56).
inline bool rounded_digits_domain(const Extended& y) {
  const std::uint16_t e = y.sign_exponent;  // the sign bit set puts it out of range
  return e >= Extended::exponent_bias - 56 && e <= Extended::exponent_bias + 3 &&
         (y.significand >> 63) != 0;
}

// i / 10^(18 - n) for i < 2^61, as one multiplication: with d = 10^(18 - n),
// s = floor(log2 d) and M = ceil(2^(64 + s) / d) < 2^64, the quotient is
// (i x M) >> (64 + s). M x d exceeds 2^(64 + s) by e < d, so i x M / 2^(64 + s)
// exceeds i / d by i x e / (d x 2^(64 + s)) < 2^(-3 - s) < 1 / (4d), while
// i / d lies at least 1 / d below the next integer: the floor is the same.
// (Written as a division by a constant in each case of a switch, it compiled
// to the divide instruction, the compiler judging this path rare.)
struct PlaceDivisor {
  std::uint64_t multiplier;
  std::uint32_t shift;
};
inline constexpr struct PlaceDivisors {
  PlaceDivisor at[max_rounded_places + 1];  // at[n], n = 1..17
} place_divisors = [] {
  PlaceDivisors t{};
  for (std::int32_t n = 1; n <= max_rounded_places; ++n) {
    const std::uint64_t d = decimal_powers[18 - n];
    const auto s = static_cast<std::uint32_t>(std::bit_width(d) - 1);
    std::uint64_t remainder = 0;  // 2^(64 + s) / d, its high word 2^s below d
    const std::uint64_t q =
        x87::detail::divide_128by64_portable(std::uint64_t{1} << s, 0, d, remainder);
    t.at[n] = {q + (remainder != 0), s};
  }
  return t;
}();

inline std::uint64_t drop_places(std::uint64_t i, std::int32_t n) {
  const PlaceDivisor& p = place_divisors.at[n];
  return x87::detail::multiply_64x64(i, p.multiplier).hi >> p.shift;
}

// For y in that domain and 1 <= n <= 17: the n + 1 characters make_digits(y,
// n) writes first (its lead, then n digits), as the integer they spell, with
// the flags that sequence raises. Inline: its caller keeps y in registers.
// Why each step gives the same result and flags:
//
// - The product p = y x 10^17 is the unit's own multiplication: same bits,
//   same flags. It is normal with a binary exponent e from 0 to 60.
// - Rounding p to an integer (FRNDINT, ties to even) keeps the top e + 1
//   bits of its significand and rounds by the 63 - e below; it raises
//   inexact exactly when those are not all zero, and nothing else. That is
//   done here on the integer itself.
// - Comparing with 10^18, subtracting it (both integers below 2^61: exact, no
//   flag) and the 64-bit store of an integer below 10^18 (exact, no flag)
//   only split the integer i into the lead character and 18 digits: the 19
//   characters spell i.
// - The half-up rounding of that string at digit n (digit n + 1 >= 5 adds
//   one at digit n, carrying through nines) gives the integer the first
//   n + 1 characters spell: floor((i + 5 x 10^(17-n)) / 10^(18-n)). It stays
//   below 2 x 10^n, since i <= 1.6 x 10^18, so the lead stays '0' or '1'.
[[gnu::always_inline]] inline std::uint64_t rounded_digits(Extended y, std::int32_t n) {
  const Extended p = x87::multiply(y, ten_pow17);
  const std::int32_t e = static_cast<std::int32_t>(p.exponent_field()) - Extended::exponent_bias;
  std::uint64_t i = p.significand >> (63 - e);
  const std::uint64_t fraction = p.significand << (e + 1);
  if (fraction != 0) x87::detail::raise(x87::flag_inexact);
  i += x87::detail::rounds_up(i, fraction);
  return drop_places(i + 5 * decimal_powers[17 - n], n);
}

// The 9 digits of v < 10^9, leading zeros included: one digit, then two
// independent halves of four digits, each as two pairs.
[[gnu::always_inline]] inline void put_nine(char* out, std::uint32_t v) {
  const std::uint32_t top = v / 100000000;
  v -= top * 100000000;
  out[0] = static_cast<char>('0' + top);
  const std::uint32_t high = v / 10000, low = v % 10000;
  const std::uint32_t pairs[4] = {high / 100, high % 100, low / 100, low % 100};
  for (int i = 0; i < 4; ++i) {
    out[1 + 2 * i] = digit_pairs.text[2 * pairs[i]];
    out[2 + 2 * i] = digit_pairs.text[2 * pairs[i] + 1];
  }
}

}  // namespace heron::realconv::detail
