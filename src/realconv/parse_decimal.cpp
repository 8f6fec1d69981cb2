// Decimal text to extended: one left-to-right pass accumulating v = v x 10 +
// digit on the x87 unit, then one scaling by 10^(exponent - fraction digits)
// and the sign last (so -0 and -infinity can result).
#include <cstdint>

#include "realconv/constants.h"
#include "realconv/realconv.h"

namespace heron::realconv {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digit accumulator. While v stays below 2^64 every v x 10 and + digit is
// exact on the unit (no rounding, no flag), so it is kept as an integer until
// the next step could leave that range; from there on each step is the
// unit's multiply and add, each rounding once, as the legacy code does.
class Accumulator {
 public:
  void push(char c) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (exact_) {
      if (whole_ <= (UINT64_MAX - 9) / 10) {
        whole_ = whole_ * 10 + digit;
        return;
      }
      value_ = detail::exact_integer(whole_);
      exact_ = false;
    }
    value_ = x87::add(x87::multiply(value_, detail::ten), detail::exact_integer(digit));
  }
  Extended value() const { return exact_ ? detail::exact_integer(whole_) : value_; }

 private:
  bool exact_ = true;
  std::uint64_t whole_ = 0;
  Extended value_{};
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
