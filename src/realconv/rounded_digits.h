// The fixed form's digits as one integer (internal to realconv): the fused
// equivalent of make_digits for the values the program prints, and what the
// text writers share with it.
#pragma once

#include <cstdint>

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

// For y in that domain and 1 <= n <= 17: the n + 1 characters make_digits(y,
// n) writes first (its lead, then n digits), as the integer they spell, with
// the flags that sequence raises.
std::uint64_t rounded_digits(Extended y, std::int32_t n);

// Writes the `count` (>= 0) lowest decimal digits of v, leading zeros
// included, as the characters ending just before `end`; returns v / 10^count.
[[gnu::always_inline]] inline std::uint64_t put_low_digits(char* end, std::uint64_t v,
                                                           std::int32_t count) {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::uint32_t>(v % 100);
    v /= 100;
    end -= 2;
    end[0] = digit_pairs.text[2 * pair];
    end[1] = digit_pairs.text[2 * pair + 1];
  }
  if (count != 0) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return v;
}

}  // namespace heron::realconv::detail
