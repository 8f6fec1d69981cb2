// Extended to decimal text. The texts the program prints (a normal value in
// the fixed form whose digits, k + 1 + decimals of them, stay within 17) take
// a fused path: the same scaling, the digits as one integer (rounded_digits),
// and the text written right-aligned in place. Everything else (specials,
// zeros, denormals, the scientific form, long digit strings) goes the
// stepwise way. Both give the same text and raise the same flags; the
// realconv tests compare them over many values.
#include <cstdint>
#include <cstring>

#include "realconv/realconv.h"
#include "realconv/render_stepwise.h"
#include "realconv/rounded_digits.h"
#include "realconv/unit_scaling.h"

namespace heron::realconv {

namespace {

// A finite, non-zero value with its integer bit: no unsupported encoding,
// no denormal (whose operand flag the stepwise comparison would raise).
bool is_normal(const Extended& v) {
  const std::uint16_t e = v.exponent_field();
  return e != 0 && e != Extended::exponent_max && (v.significand >> 63) != 0;
}

// For a positive normal value the unit's comparison with 10 orders the
// fields as integers and raises nothing.
bool below_ten(const Extended& a) {
  constexpr Extended ten = x87::Extended::from_fields(false, Extended::exponent_bias + 3,
                                                      0xA000000000000000ull);
  return a.exponent_field() < ten.exponent_field() ||
         (a.exponent_field() == ten.exponent_field() && a.significand < ten.significand);
}

// Copies a few characters one byte at a time. Wider loads would read the
// digits back across several of the narrower stores that wrote them, which
// stalls store forwarding; the empty asm keeps the compiler from turning the
// loop into such a copy (or a call).
void copy_bytes(char* to, const char* from, std::int32_t m) {
  for (std::int32_t i = 0; i < m; ++i) {
    char c = from[i];
#if defined(__GNUC__)
    asm("" : "+r"(c));
#endif
    to[i] = c;
  }
}

// The fixed text of the n + 1 characters make_digits would spell as `digits`
// (n = k + 1 + decimals), laid out as the stepwise path lays it out: the lead
// counts as an integer digit when it is '1', then the integer digits, the
// point and the decimals, right-aligned in the field.
std::uint32_t put_fixed(bool negative, std::uint64_t digits, std::int32_t n, std::int32_t k,
                        std::int32_t width, std::int32_t decimals, RealText& out) {
  // All 18 places of digits < 2 x 10^17 at once, in two independent halves,
  // rather than pair after dependent pair.
  char places[18];
  const auto high = static_cast<std::uint32_t>(digits / 1000000000);
  detail::put_nine(places, high);
  detail::put_nine(places + 9, static_cast<std::uint32_t>(digits - std::uint64_t{high} * 1000000000));

  const std::int32_t carry = digits >= detail::decimal_powers[n];
  const std::int32_t integer_digits = k + 1 + carry;
  const std::int32_t length =
      static_cast<std::int32_t>(negative) + integer_digits + (decimals > 0 ? decimals + 1 : 0);
  std::int32_t at = 0;
  if (width > length) {
    at = width - length;
    std::memset(out, ' ', static_cast<std::size_t>(at));
  }
  out[at] = '-';
  at += negative;
  const char* first = places + 18 - integer_digits - decimals;
  copy_bytes(out + at, first, integer_digits);
  at += integer_digits;
  if (decimals > 0) {
    out[at] = '.';
    copy_bytes(out + at + 1, first + integer_digits, decimals);
    at += decimals + 1;
  }
  return static_cast<std::uint32_t>(at);
}

}  // namespace

std::uint32_t render_real(Extended value, std::int32_t width, std::int32_t decimals,
                          RealText& out) {
  if (decimals < 0 || !is_normal(value))
    return detail::render_real_stepwise(value, width, decimals, out);

  if (width > static_cast<std::int32_t>(max_text)) width = static_cast<std::int32_t>(max_text);
  if (decimals > detail::max_decimals) decimals = detail::max_decimals;
  const bool negative = value.sign();
  const Extended a = x87::absolute(value);
  UnitScaled scaled{a, 0};
  if (!below_ten(a)) scaled = detail::scale_normal_to_unit(a);  // stays normal, k >= 1
  const std::int32_t n = scaled.k + 1 + decimals;
  if (n <= detail::max_rounded_places && detail::rounded_digits_domain(scaled.y))
    return put_fixed(negative, detail::rounded_digits(scaled.y, n), n, scaled.k, width, decimals,
                     out);
  return detail::render_scaled(negative, scaled, width, decimals, out);
}

}  // namespace heron::realconv
