// Extended to decimal text, right-aligned in a field, step by step as the
// legacy sequence goes: the fixed form with a given number of decimals, or the
// scientific form with width - 8 significant digits. Specials are recognised
// from their bits before any arithmetic, and every scaling moves the value
// towards [1, 16), so no path can fault. render_real takes a fused path for
// the common fixed texts and comes here for the rest.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "realconv/constants.h"
#include "realconv/realconv.h"
#include "realconv/render_stepwise.h"

namespace heron::realconv {

namespace {

constexpr std::int32_t max_digit_count = 252;  // k + 1 + decimals at most

// The text, written left to right into the 255-character area and then
// shifted right behind its padding blanks.
class Text {
 public:
  explicit Text(RealText& out) : out_(out) {}
  void put(char c) { out_[length_++] = c; }
  // A byte loop: the runs are a few characters, shorter than a call.
  void put(const char* s, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) out_[length_ + i] = s[i];
    length_ += n;
  }
  // Right-aligns what was put in `width` (already at most 255).
  std::uint32_t align(std::int32_t width) {
    if (width <= static_cast<std::int32_t>(length_)) return length_;
    const auto blanks = static_cast<std::uint32_t>(width) - length_;
    std::memmove(out_ + blanks, out_, length_);
    std::memset(out_, ' ', blanks);
    return length_ + blanks;
  }

 private:
  char* out_;
  std::uint32_t length_ = 0;
};

std::uint32_t special(const Extended& value, std::int32_t width, RealText& out) {
  Text text(out);
  if (value.significand_high() == 0x80000000u)
    text.put(value.sign() ? "-Inf" : "+Inf", 4);
  else
    text.put("Nan", 3);
  return text.align(width);
}

// The n digits of y (n + 1 characters with make_digits' lead) and where the
// significant ones begin: at the lead when rounding made it '1', which adds
// one to the decimal exponent; after it otherwise.
struct Digits {
  char text[max_digit_count + 1];
  const char* first;
  std::int32_t carry;  // 1 when the lead is a digit
};

void significant_digits(Extended y, std::int32_t n, Digits& d) {
  make_digits(y, n, d.text);
  d.carry = d.text[0] == '1';
  d.first = d.text + 1 - d.carry;
}

std::uint32_t scientific(bool negative, UnitScaled scaled, std::int32_t width,
                         RealText& out) {
  // The significant digits: width - 8, kept to 2..18 (clamping the width
  // first keeps a width near INT32_MIN from overflowing).
  const std::int32_t n = std::clamp(width, 10, 26) - 8;
  Digits digits;
  significant_digits(scaled.y, n, digits);
  const char* const first = digits.first;
  const std::int32_t exponent = scaled.k + digits.carry;

  Text text(out);
  text.put(negative ? '-' : ' ');
  text.put(first[0]);
  text.put('.');
  text.put(first + 1, static_cast<std::uint32_t>(n - 1));
  text.put('E');
  text.put(exponent < 0 ? '-' : '+');
  const std::int32_t magnitude = exponent < 0 ? -exponent : exponent;  // below 5000
  text.put(static_cast<char>('0' + magnitude / 1000 % 10));
  text.put(static_cast<char>('0' + magnitude / 100 % 10));
  text.put(static_cast<char>('0' + magnitude / 10 % 10));
  text.put(static_cast<char>('0' + magnitude % 10));
  return text.align(width);
}

std::uint32_t fixed(bool negative, UnitScaled scaled, std::int32_t width, std::int32_t decimals,
                    RealText& out) {
  Digits digits;
  significant_digits(scaled.y, scaled.k + 1 + decimals, digits);
  const char* const first = digits.first;
  const std::int32_t integer_digits = scaled.k + 1 + digits.carry;

  Text text(out);
  if (negative) text.put('-');
  text.put(first, static_cast<std::uint32_t>(integer_digits));
  if (decimals > 0) {
    text.put('.');
    text.put(first + integer_digits, static_cast<std::uint32_t>(decimals));
  }
  return text.align(width);
}

}  // namespace

namespace detail {

std::uint32_t render_scaled(bool negative, UnitScaled scaled, std::int32_t width,
                            std::int32_t decimals, RealText& out) {
  // An unsupported encoding (an unnormal) turns into a NaN at the scaling's
  // first step when invalid is masked, with a decimal exponent that may be
  // negative: the fixed form would then ask for a negative count of digits.
  if (scaled.y.exponent_field() == Extended::exponent_max) return special(scaled.y, width, out);
  if (scaled.k > max_fixed_exponent) return scientific(negative, scaled, width, out);
  return fixed(negative, scaled, width, decimals, out);
}

std::uint32_t render_real_stepwise(Extended value, std::int32_t width, std::int32_t decimals,
                                   RealText& out) {
  if (width > static_cast<std::int32_t>(max_text)) width = static_cast<std::int32_t>(max_text);
  const bool negative = value.sign();
  if (value.exponent_field() == Extended::exponent_max) return special(value, width, out);

  const Extended a = x87::absolute(value);
  if (decimals < 0) return scientific(negative, scale_to_unit(a), width, out);

  if (decimals > max_decimals) decimals = max_decimals;
  UnitScaled scaled{a, 0};
  if (x87::compare(a, detail::ten) != x87::Ordering::less) scaled = scale_to_unit(a);
  return render_scaled(negative, scaled, width, decimals, out);
}

}  // namespace detail
}  // namespace heron::realconv
