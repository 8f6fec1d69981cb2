// Conversions between decimal text and the 80-bit extended format, by the
// legacy rules: every step is one operation of the x87 unit, in a fixed order,
// so the results (not correctly rounded) match the legacy program bit for bit.
#pragma once

#include <cstdint>

#include "x87/x87.h"

namespace heron::realconv {

using x87::Extended;

struct ParseResult {
  Extended value;      // on an error: the digits accumulated so far, unscaled, unsigned
  std::int32_t code;   // 0: the whole text is a number; else the 1-based position where it stopped
};

// One token (NUL-terminated) to an extended value. A null text gives 0, code 1.
// An overflow of the scaling faults through the x87 unit's hook.
ParseResult parse_decimal(const char* text);

// The value parse_decimal gives a token of the short form: an optional sign
// and at most 19 digits (`digits`, the integer they spell), `places` of them
// after a point. Same bits and flags, without the text.
inline constexpr std::uint32_t short_decimal_max_digits = 19;
// (Inline, from short_decimal.h: the reading statement compiles it in place.)
inline Extended short_decimal(std::uint64_t digits, std::uint32_t places, bool negative);
// The same with an exponent: `scale` is the exponent less the places (any
// value; beyond +-5120 it acts as +-5120 does). The scaling's overflow faults
// through the unit's hook, as in parse_decimal.
Extended short_decimal_scaled(std::uint64_t digits, std::int64_t scale, bool negative);

// The text of `value` right-aligned in `width` (clamped to 255), with
// `decimals` places (negative: scientific form). Writes the text, at most 255
// characters, at the start of `out` (not NUL-terminated) and returns how
// many; the characters of `out` after it may be overwritten too. Never
// faults under the program's control word.
inline constexpr std::uint32_t max_text = 255;
using RealText = char[max_text + 1];
std::uint32_t render_real(Extended value, std::int32_t width, std::int32_t decimals,
                          RealText& out);

// The powers of ten the scaling multiplies or divides by, each the extended
// value nearest to the exact power (ties to even); 10^0 to 10^27 are exact.
inline constexpr int pow10_step1_count = 32;   // 10^k, k = 0..31
inline constexpr int pow10_step32_count = 15;  // 10^(32k), k = 1..15, at [k - 1]
inline constexpr int pow10_step512_count = 9;  // 10^(512k), k = 1..9, at [k - 1]
extern const Extended pow10_step1[pow10_step1_count];
extern const Extended pow10_step32[pow10_step32_count];
extern const Extended pow10_step512[pow10_step512_count];

// x x 10^n through the power tables: at most three roundings, small factor
// first. n >= 5120 gives +infinity and n <= -5120 gives +0, whatever x is.
// A product beyond the extended range raises the unit's overflow.
Extended scale_by_pow10(Extended x, std::int32_t n);

struct UnitScaled {
  Extended y;      // in [1, 16), or 0
  std::int32_t k;  // x = y x 10^k (up to the roundings of the scaling)
};
// For a non-negative finite x (an infinity or NaN comes back unchanged, k 0).
UnitScaled scale_to_unit(Extended x);

// For 0 <= x < 16 and n >= 1: the lead character ('0' or '1') and then
// max(n, 18) digits of x x 10^17 rounded to an integer, rounded half-up once
// more at digit n when n < 18 (digits after n are then left as they were).
// `out` must hold at least max(n, 18) + 1 characters; returns the count
// written. Not NUL-terminated.
std::uint32_t make_digits(Extended x, std::int32_t n, char* out);

}  // namespace heron::realconv

#include "realconv/short_decimal.h"  // the inline short_decimal
