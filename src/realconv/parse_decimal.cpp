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
  void push(char c) {
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (exact_) {
      if (whole_ <= (UINT64_MAX - 9) / 10) {
        whole_ = whole_ * 10 + digit;
        return;
      }
      const Extended v = detail::exact_integer(whole_);
      value_ = {false, v.exponent_field(), v.significand};
      exact_ = false;
    }
    if (value_.exponent < fused_limit) [[likely]] {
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

  // The value so far, with the inexact noted until now raised.
  Extended value() {
    if (exact_) return detail::exact_integer(whole_);
    x87::detail::raise(x87::detail::inexact_if(noted_.inexact));
    noted_.inexact = 0;
    return Extended::from_fields(false, static_cast<std::uint16_t>(value_.exponent),
                                 value_.significand);
  }

 private:
  // v below 2^16000: 10v + 9 stays far below the top of the range.
  static constexpr std::int32_t fused_limit = Extended::exponent_bias + 16000;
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

  while (is_digit(*p)) v.push(*p++);
  if (*p != '\0') {
    if (*p == '.') {
      ++p;
      while (is_digit(*p)) {
        v.push(*p++);
        ++fraction_digits;
      }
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
