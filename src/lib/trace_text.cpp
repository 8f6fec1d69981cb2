// The trace's numbers as text: an extended value's exact decimal expansion
// cut to 21 significant digits, and a double's shortest round trip.
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "heron/trace.h"
#include "lib/shortest_double.h"

namespace heron {
namespace {

constexpr std::uint32_t limb_base = 1000000000;  // nine decimal digits a limb
// m x 5^16508 (the smallest denormal's scale) has about 11 600 digits.
constexpr std::size_t max_limbs = 1320;
constexpr int significant = 21;

// A natural number in base 10^9, least significant limb first.
struct Decimal {
  std::uint32_t limb[max_limbs];
  std::size_t count;

  explicit Decimal(std::uint64_t m) : count(0) {
    do {
      limb[count++] = static_cast<std::uint32_t>(m % limb_base);
      m /= limb_base;
    } while (m != 0);
  }
  void multiply(std::uint32_t factor) {  // factor < 2^32
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t v = std::uint64_t{limb[i]} * factor + carry;
      limb[i] = static_cast<std::uint32_t>(v % limb_base);
      carry = v / limb_base;
    }
    while (carry != 0 && count < max_limbs) {
      limb[count++] = static_cast<std::uint32_t>(carry % limb_base);
      carry /= limb_base;
    }
  }
};

std::size_t put(const char* text, char* out, std::size_t size) {
  const std::size_t length = std::strlen(text);
  const std::size_t n = size == 0 ? 0 : (length < size ? length : size - 1);
  if (size != 0) {
    std::memcpy(out, text, n);
    out[n] = '\0';
  }
  return n;
}

}  // namespace

const char* step_name(StepKind kind) noexcept {
  switch (kind) {
    case StepKind::read:
      return "read";
    case StepKind::store:
      return "store";
    case StepKind::add:
      return "add";
    case StepKind::subtract:
      return "subtract";
    case StepKind::multiply:
      return "multiply";
    case StepKind::divide:
      return "divide";
    case StepKind::square_root:
      return "square_root";
    case StepKind::render:
      return "render";
  }
  return "?";
}

std::size_t format_extended(Extended80 value, char* out, std::size_t size) noexcept {
  const bool negative = (value.sign_exponent & 0x8000) != 0;
  const int field = value.sign_exponent & 0x7FFF;
  const std::uint64_t m = value.significand;
  if (field == 0x7FFF) {
    // Infinity is the integer bit alone; every other pattern there is a NaN to the reader.
    if (m == 0x8000000000000000ull) return put(negative ? "-inf" : "inf", out, size);
    return put(negative ? "-nan" : "nan", out, size);
  }
  if (m == 0)
    return put(negative ? "-0.00000000000000000000e+00" : "0.00000000000000000000e+00", out, size);

  // value = m x 2^e; a denormal's field counts as 1.
  const int e = (field == 0 ? 1 : field) - 16383 - 63;
  // As N x 10^-shift with N a natural number.
  Decimal n(m);
  int shift = 0;
  if (e >= 0) {
    for (int left = e; left > 0; left -= 29) n.multiply(1u << (left < 29 ? left : 29));
  } else {
    shift = -e;
    constexpr std::uint32_t five13 = 1220703125;  // 5^13
    int left = shift;
    for (; left >= 13; left -= 13) n.multiply(five13);
    std::uint32_t rest = 1;
    while (left-- > 0) rest *= 5;
    n.multiply(rest);
  }

  // N's digits, most significant first: the top limb without leading zeros.
  char digits[significant + 2];
  int taken = 0;
  int total = 0;  // N's digit count
  bool rest_nonzero = false;
  char top[10];
  const int top_length = std::snprintf(top, sizeof top, "%u", n.limb[n.count - 1]);
  total = top_length + static_cast<int>(n.count - 1) * 9;
  auto take = [&](char d) {
    if (taken < significant + 1) {
      digits[taken++] = d;
    } else if (d != '0') {
      rest_nonzero = true;
    }
  };
  for (int i = 0; i < top_length; ++i) take(top[i]);
  for (std::size_t i = n.count - 1; i-- > 0;) {
    if (taken == significant + 1) {
      rest_nonzero |= n.limb[i] != 0;
      continue;
    }
    char limb[10];
    std::snprintf(limb, sizeof limb, "%09u", n.limb[i]);
    for (int k = 0; k < 9; ++k) take(limb[k]);
  }
  while (taken < significant + 1) digits[taken++] = '0';

  // Round to 21 digits, to nearest, ties to even.
  const char next = digits[significant];
  bool up =
      next > '5' || (next == '5' && (rest_nonzero || (digits[significant - 1] - '0') % 2 != 0));
  int exponent10 = total - 1 - shift;
  if (up) {
    int i = significant - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      ++exponent10;
    }
  }

  char text[number_text_room];
  int k = 0;
  if (negative) text[k++] = '-';
  text[k++] = digits[0];
  text[k++] = '.';
  for (int i = 1; i < significant; ++i) text[k++] = digits[i];
  std::snprintf(text + k, sizeof text - static_cast<std::size_t>(k), "e%c%02d",
                exponent10 < 0 ? '-' : '+', exponent10 < 0 ? -exponent10 : exponent10);
  return put(text, out, size);
}

std::size_t format_double(std::uint64_t bits, char* out, std::size_t size) noexcept {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  char text[number_text_room];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const auto [end, error] = std::to_chars(text, text + sizeof text - 1, d);
  *(error == std::errc{} ? end : text) = '\0';
#else
  // A standard library without floating-point to_chars (the WebAssembly build's).
  static_assert(sizeof text >= lib::shortest_double_room);
  lib::shortest_double(d, text);
#endif
  return put(text, out, size);
}

std::size_t format_port_value(long double value, bool double_port, char* out,
                              std::size_t size) noexcept {
  if (double_port) {
    const double d = static_cast<double>(value);
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return format_double(bits, out, size);
  }
#if LDBL_MANT_DIG == 64
  // The extended format itself: the same digits as the program's values.
  Extended80 e;
  std::memcpy(&e.significand, &value, 8);
  std::memcpy(&e.sign_exponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return format_extended(e, out, size);
#else
  char text[number_text_room];
  std::snprintf(text, sizeof text, "%.20Le", value);
  return put(text, out, size);
#endif
}

}  // namespace heron
