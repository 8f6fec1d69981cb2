// Decimal text to extended: one left-to-right pass accumulating v = v x 10 +
// digit on the x87 unit, then one scaling by 10^(exponent - fraction digits)
// and the sign last (so -0 and -infinity can result).
#include <cstdint>

#include "realconv/constants.h"
#include "realconv/realconv.h"
#include "x87/chain.h"

namespace heron::realconv {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digit accumulator. While v stays below 2^64 every v x 10 and + digit is
// exact on the unit (no rounding, no flag), so it is kept as an integer until
// the next step could leave that range; from there on each step is the
// unit's multiply and add, each rounding once, as the legacy code does.
//
// Those steps run on the operations' finite paths (x87/inline_ops.h) with a
// Chain's rounding (x87/chain.h), which notes inexact instead of raising it:
// v is then positive and normal (at least 2^60), 10 and a digit are normal,
// and below `fused_limit` no product or sum can leave the normal range, so
// each result is the unit's own, bit for bit, and the only flag a step can
// raise is inexact. It is raised once, when the value is taken: nothing
// runs in between that could see it, and an unmasked inexact faults there
// with the same flags and status. A zero digit adds nothing (v + 0 is v,
// exact). Above the limit (thousands of digits) the unit's own operations
// take over, with the noted inexact raised first, as the steps would have.
class Accumulator {
 public:
  // Pushes the digits from `p` on; returns the first byte that is not one.
  const char* push_digits(const char* p) {
    if (exact_) {
      std::uint64_t whole = whole_;
      while (is_digit(*p) && whole <= (UINT64_MAX - 9) / 10) whole = whole * 10 + (*p++ - '0');
      whole_ = whole;
      if (!is_digit(*p)) return p;
      const Extended v = detail::exact_integer(whole);
      value_ = {false, v.exponent_field(), v.significand};
      exact_ = false;
    }
    while (is_digit(*p)) {
      if (times_ten_only(value_.exponent))
        p = push_times_ten(p);
      else
        push_rounded(static_cast<std::uint32_t>(*p++ - '0'));
    }
    return p;
  }

  // The value so far, with the inexact noted until now raised.
  Extended value() {
    if (exact_) return detail::exact_integer(whole_);
    x87::detail::raise(x87::detail::inexact_if(noted_.inexact));
    noted_.inexact = 0;
    return Extended::from_fields(false, static_cast<std::uint16_t>(value_.exponent),
                                 value_.significand);
  }

 private:
  // One digit past the exact range: the multiply and the add.
  void push_rounded(std::uint32_t digit) {
    if (value_.exponent < fused_limit) {
      value_ = x87::detail::multiply_finite(noted_, false, {value_.exponent, value_.significand},
                                            {detail::ten.exponent_field(), detail::ten.significand});
      if (digit != 0) {
        const Extended d = digit_values[digit];
        value_ = x87::detail::add_magnitudes(noted_, false, value_.exponent, value_.significand,
                                             d.exponent_field(), d.significand);
      }
      return;
    }
    const Extended v = x87::add(x87::multiply(value(), detail::ten), digit_values[digit]);
    value_ = {v.sign(), v.exponent_field(), v.significand};
  }

  // From 2^65 on, a digit adds less than half the product's last place
  // (2^5 or more): the sum rounds back to the product, inexact unless the
  // digit is 0. So only the product is made there.
  static bool times_ten_only(std::int32_t exponent) {
    return static_cast<std::uint32_t>(exponent - times_ten_from) <
           std::uint32_t{fused_limit - times_ten_from};
  }

  // One digit or more from `p` while times_ten_only holds, the value in
  // registers. 10v = 8 x (5/4)v: the significand s times 5/4 is s + s/4,
  // whose integer part t = s + (s >> 2) has 64 bits or, with a carry, 65;
  // the bits below it, (s & 3) / 4, go into the rounding's extra bits. The
  // chain's rounding then rounds kept:extra to nearest even.
  const char* push_times_ten(const char* p) {
    x87::ChainValue v = value_;
    x87::detail::Noted round;
    do {
      const std::uint64_t s = v.significand;
      const std::uint64_t t = s + (s >> 2);
      const bool carry = t < s;  // a coin toss: selections, no branch
      const std::uint64_t low = (s & 3) << 61;
      v = round(false, v.exponent + 3 + carry, carry ? (t >> 1) | (1ull << 63) : t,
                carry ? (t << 63) | low : low << 1);
      round.inexact |= static_cast<std::uint64_t>(*p++ - '0');
    } while (is_digit(*p) && times_ten_only(v.exponent));
    value_ = v;
    noted_.inexact |= round.inexact;
    return p;
  }

  // v below 2^16000: 10v + 9 stays far below the top of the range.
  static constexpr std::int32_t fused_limit = Extended::exponent_bias + 16000;
  static constexpr std::int32_t times_ten_from = Extended::exponent_bias + 65;
  static constexpr Extended digit_values[10] = {
      detail::exact_integer(0), detail::exact_integer(1), detail::exact_integer(2),
      detail::exact_integer(3), detail::exact_integer(4), detail::exact_integer(5),
      detail::exact_integer(6), detail::exact_integer(7), detail::exact_integer(8),
      detail::exact_integer(9)};

  bool exact_ = true;
  std::uint64_t whole_ = 0;
  x87::ChainValue value_{};
  x87::detail::Noted noted_;
};

// Exponent digits beyond this magnitude cannot change the outcome: any total
// of 5120 or more in magnitude scales to +infinity or +0. Holding the
// exponent saturated keeps the arithmetic defined for any number of digits.
constexpr std::int64_t exponent_saturation = 1'000'000'000'000'000;

ParseResult stop_at(const char* text, const char* at, Extended value) {
  return {value, static_cast<std::int32_t>(at - text) + 1};
}

}  // namespace

// parse_decimal's own last steps: at most 19 digits accumulate exactly, to
// the integer they spell.
Extended short_decimal_scaled(std::uint64_t digits, std::int64_t scale, bool negative) {
  if (scale > detail::exponent_limit) scale = detail::exponent_limit;
  if (scale < -detail::exponent_limit) scale = -detail::exponent_limit;
  const Extended result = scale_by_pow10(detail::exact_integer(digits), static_cast<std::int32_t>(scale));
  return negative ? x87::negate(result) : result;
}

ParseResult parse_decimal(const char* text) {
  if (text == nullptr) return {x87::positive_zero, 1};
  const char* p = text;
  while (*p == ' ') ++p;

  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  if (*p == '\0') return stop_at(text, p, x87::positive_zero);

  Accumulator v;
  std::int64_t fraction_digits = 0;
  std::int64_t exponent = 0;

  p = v.push_digits(p);
  if (*p != '\0') {
    if (*p == '.') {
      const char* const fraction = ++p;
      p = v.push_digits(p);
      fraction_digits = p - fraction;
    }
    if (*p != '\0') {
      if (*p != 'E' && *p != 'e') return stop_at(text, p, v.value());
      ++p;
      bool exponent_negative = false;
      if (*p == '-') {
        exponent_negative = true;
        ++p;
      } else if (*p == '+') {
        ++p;
      }
      if (!is_digit(*p)) return stop_at(text, p, v.value());
      while (is_digit(*p)) {
        if (exponent < exponent_saturation) exponent = exponent * 10 + (*p - '0');
        ++p;
      }
      if (*p != '\0') return stop_at(text, p, v.value());
      if (exponent_negative) exponent = -exponent;
    }
  }

  std::int64_t total = exponent - fraction_digits;
  if (total > detail::exponent_limit) total = detail::exponent_limit;
  if (total < -detail::exponent_limit) total = -detail::exponent_limit;
  Extended result = scale_by_pow10(v.value(), static_cast<std::int32_t>(total));
  if (negative) result = x87::negate(result);
  return {result, 0};
}

}  // namespace heron::realconv
