// Extended to decimal text. The texts the program prints (a normal value in
// the fixed form whose digits, k + 1 + decimals of them, stay within 17) take
// a fused path: the same scaling, the digits as one integer (rounded_digits),
// and the text written right-aligned in place. Everything else (specials,
// zeros, denormals, the scientific form, long digit strings) goes the
// stepwise way. Both give the same text and raise the same flags; the
// realconv tests compare them over many values.
#include <bit>
#include <cstdint>
#include <cstring>

#include "realconv/realconv.h"
#include "realconv/render_stepwise.h"
#include "realconv/rounded_digits.h"
#include "realconv/unit_scaling.h"

namespace heron::realconv {

namespace {

// For a positive normal value the unit's comparison with 10 orders the
// fields as integers and raises nothing.
bool below_ten(const Extended& a) {
  constexpr Extended ten = x87::Extended::from_fields(false, Extended::exponent_bias + 3,
                                                      0xA000000000000000ull);
  return a.exponent_field() < ten.exponent_field() ||
         (a.exponent_field() == ten.exponent_field() && a.significand < ten.significand);
}

#if HERON_X87_INT128
// The 8 digits of v < 10^8 as characters in one word, the first digit in its
// top byte: split in halves of 4 digits (32-bit lanes), each in pairs
// (16-bit lanes), each in digits (bytes), by multiplications that divide
// every lane at once: (x x 10486) >> 20 is x / 100 for x < 10^4, and
// (x x 103) >> 10 is x / 10 for x < 100; no lane's product reaches the next.
constexpr std::uint64_t eight_digits(std::uint32_t v) {
  std::uint64_t x = (v % 10000) | (std::uint64_t{v / 10000} << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
  x = (x - hundreds * 100) | (hundreds << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;
  x = (x - tens * 10) | (tens << 8);
  return x | 0x3030303030303030ull;
}

static_assert([] {
  for (std::uint64_t x = 0; x < 10000; ++x)
    if (((x * 10486) >> 20) != x / 100) return false;
  for (std::uint64_t x = 0; x < 100; ++x)
    if (((x * 103) >> 10) != x / 10) return false;
  return eight_digits(12345678) == 0x3132333435363738ull && eight_digits(90) == 0x3030303030303930ull;
}());

void store_in_text_order(char* at, std::uint64_t word) {  // top byte first
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(at, &word, 8);
}

// The text of a short number (at most 16 characters, at most 7 decimals),
// assembled in two words as characters (the first in the top byte) and
// written with two 8-byte stores, instead of a store a digit. The 16 bytes
// from the text's start may reach past its end: put_fixed's caller takes
// those as scratch (the field ends by 240, so they stay inside out).
std::uint32_t put_short_fixed(bool negative, std::uint64_t digits, std::int32_t length,
                              std::int32_t width, std::int32_t decimals, RealText& out) {
  const auto high = static_cast<std::uint32_t>(digits / 100000000);
  std::uint64_t top = eight_digits(high);
  std::uint64_t bottom = eight_digits(static_cast<std::uint32_t>(digits - std::uint64_t{high} * 100000000));
  if (decimals > 0) {  // the point before the last `decimals` characters; one moves up a word
    const std::int32_t bits = 8 * decimals;
    top = (top << 8) | (bottom >> 56);
    bottom = (((bottom >> bits) << bits) << 8) | (std::uint64_t{'.'} << bits) |  // 2 shifts: < 64 each
             (bottom & ((std::uint64_t{1} << bits) - 1));
  }
  // The last `length` characters of top:bottom to the top of the pair (the
  // leading zeros of the 16 places fall out), then the sign over the first.
  using U128 = unsigned __int128;
  const U128 text = ((U128{top} << 64) | bottom) << (8 * (16 - length));
  top = static_cast<std::uint64_t>(text >> 64);
  if (negative) top = (top & 0x00FFFFFFFFFFFFFFull) | (std::uint64_t{'-'} << 56);

  const std::int32_t start = width > length ? width - length : 0;
  if (start > 0) std::memset(out, ' ', static_cast<std::size_t>(start));
  store_in_text_order(out + start, top);
  store_in_text_order(out + start + 8, static_cast<std::uint64_t>(text));
  return static_cast<std::uint32_t>(start + length);
}
#endif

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
#if HERON_X87_INT128
  // 16 characters from the start stay inside out while the field ends by 240.
  if (length <= 16 && decimals <= 7 && width <= 240)
    return put_short_fixed(negative, digits, length, width, decimals, out);
#endif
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
  // Only a normal value: a denormal's operand flag, which the stepwise
  // comparison raises, is not the fused path's to reproduce.
  if (decimals < 0 || !value.is_normal())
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
