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

// The fixed text of the n + 1 characters make_digits would spell as `digits`
// (n = k + 1 + decimals), laid out as the stepwise path lays it out: the lead
// counts as an integer digit when it is '1', then the integer digits, the
// point and the decimals, right-aligned in the field.
//
// Each digit goes straight to its place in the text: building the digits in
// a buffer and copying them on reads them back across the stores that wrote
// them, which stalls store forwarding; and the two halves of nine digits
// are independent, rather than a chain of divisions pair after pair.
std::uint32_t put_fixed(bool negative, std::uint64_t digits, std::int32_t n, std::int32_t k,
                        std::int32_t width, std::int32_t decimals, RealText& out) {
  const std::int32_t carry = digits >= detail::decimal_powers[n];
  const std::int32_t integer_digits = k + 1 + carry;
  const std::int32_t length =
      static_cast<std::int32_t>(negative) + integer_digits + (decimals > 0 ? decimals + 1 : 0);
  const std::int32_t total = width > length ? width : length;
  char* const end = out + total;

  // Place i of the 18 places of digits (< 2 x 10^17; units at 17) lands at
  // end - 18 + i, or one further left for an integer digit when a point
  // follows. Only the last integer_digits + decimals places are written.
  const std::int32_t first = 18 - integer_digits - decimals;
  const std::int32_t point = decimals > 0 ? 18 - decimals : 0;
  // A place before the first goes to a scratch byte instead, without a
  // branch: which places are written varies from value to value.
  char scratch;
  auto put = [&](std::int32_t i, char c) {
    char* const at = end + (i - 18 - static_cast<std::int32_t>(i < point));
    *(i >= first ? at : &scratch) = c;
  };
  auto put_nine = [&](std::int32_t base, std::uint32_t v) {  // v < 10^9
    const std::uint32_t top = v / 100000000;
    v -= top * 100000000;
    put(base, static_cast<char>('0' + top));
    const std::uint32_t high = v / 10000, low = v % 10000;
    const std::uint32_t pairs[4] = {high / 100, high % 100, low / 100, low % 100};
    for (std::int32_t j = 0; j < 4; ++j) {
      put(base + 1 + 2 * j, detail::digit_pairs.text[2 * pairs[j]]);
      put(base + 2 + 2 * j, detail::digit_pairs.text[2 * pairs[j] + 1]);
    }
  };
  const auto high = static_cast<std::uint32_t>(digits / 1000000000);
  put_nine(0, high);
  put_nine(9, static_cast<std::uint32_t>(digits - std::uint64_t{high} * 1000000000));

  if (decimals > 0) end[-decimals - 1] = '.';
  if (negative) end[-length] = '-';
  if (total > length) std::memset(out, ' ', static_cast<std::size_t>(total - length));
  return static_cast<std::uint32_t>(total);
}

}  // namespace

std::uint32_t render_real(Extended value, std::int32_t width, std::int32_t decimals,
                          RealText& out) {
  if (decimals < 0 || !is_normal(value))
    return detail::render_real_stepwise(value, width, decimals, out);

  if (width > static_cast<std::int32_t>(max_text)) width = static_cast<std::int32_t>(max_text);
  if (decimals > detail::max_decimals) decimals = detail::max_decimals;
  const bool negative = value.sign();
  // Scaled only from 10 on, as the stepwise path does; a normal value stays
  // normal, and k >= 1 then. Plain variables rather than a UnitScaled keep
  // the value in registers.
  Extended y = x87::absolute(value);
  std::int32_t k = 0;
  if (!below_ten(y)) detail::scale_normal_to_unit(y, k);
  const std::int32_t n = k + 1 + decimals;
  if (n <= detail::max_rounded_places && detail::rounded_digits_domain(y))
    return put_fixed(negative, detail::rounded_digits(y, n), n, k, width, decimals, out);
  return detail::render_scaled(negative, UnitScaled{y, k}, width, decimals, out);
}

}  // namespace heron::realconv
