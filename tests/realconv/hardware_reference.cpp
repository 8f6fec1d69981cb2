/*
 * Reimplements decimal parsing, rendering and power-of-ten scaling on the hardware x87 unit
 * through long double, as an independent reference for the differential tests. Values move between
 * x87::Extended and long double by copying the 8-byte significand and the 2-byte sign and exponent
 * into the first ten bytes. scale applies up to three table steps, and to_unit repeats scaling
 * until its decimal-exponent estimate is zero. digits turns that unit-range value into a digit
 * string rounded as text. Each public entry first loads control word 0x037F, and off x86, or with
 * HERON_NO_HARDWARE_X87, the public functions only return empty or unchanged values.
 */
#include "hardware_reference.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(HERON_NO_HARDWARE_X87)

#include <cstdio>
#include <cstring>

#include "realconv/realconv.h"

namespace heron::realconv::reference {
namespace {

using Real = long double;
static_assert(sizeof(Real) >= 10);

Real to_real(x87::Extended e) {
  // Starting from zero sets the padding bytes past the tenth when long double is 12 or 16 bytes
  // wide.
  Real r = 0;
  std::memcpy(&r, &e.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&r) + 8, &e.sign_exponent, 2);
  return r;
}

x87::Extended from_real(Real r) {
  x87::Extended e;
  std::memcpy(&e.significand, &r, 8);
  std::memcpy(&e.sign_exponent, reinterpret_cast<const char*>(&r) + 8, 2);
  return e;
}

void load_control(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// Rounds ST(0) to an integer in the current rounding mode, which is round to nearest under 0x037F.
Real frndint(Real x) {
  asm("frndint" : "+t"(x));
  return x;
}

// Stores ST(0) as a 64-bit integer and pops it, hence the "st" clobber.
std::int64_t fistp(Real x) {
  std::int64_t r;
  asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// The tables are checked against exact integers elsewhere; here their bits
// only need to reach the hardware.
Real step(Real x, const x87::Extended& power, bool up) {
  return up ? x * to_real(power) : x / to_real(power);
}

// The smallest step comes first. For n = 1234 it uses pow10_step1[18], then pow10_step32[5] (1234
// / 32 = 38, 38 % 16 = 6), then pow10_step512[1] (1234 / 512 = 2), and 18 + 192 + 1024 = 1234.
Real scale(Real x, std::int64_t n) {
  if (n == 0) return x;
  if (n >= 5120) return __builtin_infl();
  if (n <= -5120) return 0.0L;
  const bool up = n > 0;
  const std::int64_t m = up ? n : -n;
  x = step(x, pow10_step1[m % 32], up);
  if (m >= 32 && (m / 32) % 16 != 0) x = step(x, pow10_step32[(m / 32) % 16 - 1], up);
  if (m >= 512) x = step(x, pow10_step512[m / 512 - 1], up);
  return x;
}

struct Unit {
  Real y;
  std::int32_t k;
};

// k1 = floor(e * 19728 / 65536), about e * log10(2). For e = 10 it is 3, and for e = -1 truncation
// gives 0, which the correction turns into -1. The loop stops only for binary exponents 0 to 3,
// that is y in [1, 16), or for zero.
Unit to_unit(Real x) {
  std::int32_t k = 0;
  for (;;) {
    const x87::Extended bits = from_real(x);
    if (bits.exponent_field() == 0 && bits.significand == 0) return {x, k};
    const std::int32_t e = bits.exponent_field() - 16383;
    std::int32_t k1 = e * 19728 / 65536;
    if (e * 19728 % 65536 != 0 && e < 0) --k1;  // floor
    if (k1 == 0) return {x, k};
    k += k1;
    x = scale(x, -k1);
  }
}

// y times 1e17 is rounded to at most 19 digits, and a value of 1e18 or more puts '1' in d[0]. For
// n < 18, d[n + 1] >= '5' rounds half up, carrying through nines. For 9.995 with n = 2, the carry
// runs into d[0], giving "1000…".
std::string digits(Real x, std::int32_t n) {
  std::string d(1, '0');
  Real y = frndint(x * 1.0e17L);
  if (y >= 1.0e18L) {
    y -= 1.0e18L;
    d[0] = '1';
  }
  const std::string all = std::to_string(fistp(y));
  d += std::string(18 - all.size(), '0') + all;
  if (n >= 18) return d + std::string(n - 18, '0');
  if (d[n + 1] >= '5') {
    int i = n;
    while (d[i] == '9') d[i--] = '0';
    ++d[i];
  }
  return d;
}

std::string pad(std::string text, std::int32_t width) {
  if (width > static_cast<std::int32_t>(text.size())) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string scientific(bool negative, Unit u, std::int32_t width) {
  // The digit count is width - 8 clamped to 2..18. A carry into d[0] starts the digits there and
  // raises the exponent by one.
  const std::int64_t wanted = std::int64_t{width} - 8;  // no overflow for any width
  const std::int32_t n = wanted < 2 ? 2 : wanted > 18 ? 18 : static_cast<std::int32_t>(wanted);
  const std::string d = digits(u.y, n);
  const std::size_t from = d[0] == '1' ? 0 : 1;
  const std::int32_t exponent = d[0] == '1' ? u.k + 1 : u.k;
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  return pad(std::string(1, negative ? '-' : ' ') + d[from] + "." + d.substr(from + 1, n - 1) + tail,
             width);
}

}  // namespace

// A nonzero code is the 1-based position of the first character not taken. The sign is applied
// only on success, and the exponent stops growing past 1e8, which is already beyond scale's 5120
// limit.
Parsed parse_decimal(const char* text) {
  load_control(0x037F);
  std::int32_t i = 0;
  while (text[i] == ' ') ++i;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  if (text[i] == 0) return {from_real(0.0L), i + 1};
  Real v = 0.0L;
  std::int64_t f = 0, e = 0;
  auto digit = [&](char c) { return c >= '0' && c <= '9'; };
  while (digit(text[i])) v = v * 10.0L + (text[i++] - '0');
  if (text[i] == '.') {
    ++i;
    while (digit(text[i])) {
      v = v * 10.0L + (text[i++] - '0');
      ++f;
    }
  }
  if (text[i] != 0) {
    if (text[i] != 'e' && text[i] != 'E') return {from_real(v), i + 1};
    ++i;
    bool exponent_negative = false;
    if (text[i] == '-' || text[i] == '+') exponent_negative = text[i++] == '-';
    if (!digit(text[i])) return {from_real(v), i + 1};
    while (digit(text[i])) {
      if (e < 100000000) e = e * 10 + (text[i] - '0');
      ++i;
    }
    if (text[i] != 0) return {from_real(v), i + 1};
    if (exponent_negative) e = -e;
  }
  v = scale(v, e - f);
  return {from_real(negative ? -v : v), 0};
}

std::string render_real(x87::Extended value, std::int32_t width, std::int32_t decimals) {
  load_control(0x037F);
  // Only a significand high word of 0x80000000 under an all-ones exponent prints as Inf, and any
  // other one prints as Nan.
  if (width > 255) width = 255;
  const bool negative = value.sign();
  if (value.exponent_field() == 0x7FFF)
    return pad(value.significand_high() == 0x80000000u ? (negative ? "-Inf" : "+Inf") : "Nan", width);
  const Real a = __builtin_fabsl(to_real(value));
  if (decimals < 0) return scientific(negative, to_unit(a), width);
  if (decimals > 216) decimals = 216;
  Unit u{a, 0};
  // Below 10 the value is used as it is with k = 0, and a decimal exponent above 35 switches to
  // the scientific form.
  if (a >= 10.0L) {
    u = to_unit(a);
    if (u.k > 35) return scientific(negative, u, width);
  }
  // Asks for k + 1 integer places plus the decimals. A leading '1' from a carry adds one integer
  // digit.
  const std::string d = digits(u.y, u.k + 1 + decimals);
  const std::size_t from = d[0] == '1' ? 0 : 1;
  const std::size_t integer_digits = u.k + (d[0] == '1' ? 2 : 1);
  std::string text = negative ? "-" : "";
  text += d.substr(from, integer_digits);
  if (decimals > 0) text += "." + d.substr(from + integer_digits, decimals);
  return pad(text, width);
}

x87::Extended scale_by_pow10(x87::Extended x, std::int32_t n) {
  load_control(0x037F);
  return from_real(scale(to_real(x), n));
}

Scaled scale_to_unit(x87::Extended x) {
  load_control(0x037F);
  const Unit u = to_unit(to_real(x));
  return {from_real(u.y), u.k};
}

}  // namespace heron::realconv::reference

#else

namespace heron::realconv::reference {
Parsed parse_decimal(const char*) { return {}; }
std::string render_real(x87::Extended, std::int32_t, std::int32_t) { return {}; }
x87::Extended scale_by_pow10(x87::Extended x, std::int32_t) { return x; }
Scaled scale_to_unit(x87::Extended x) { return {x, 0}; }
}  // namespace heron::realconv::reference

#endif
