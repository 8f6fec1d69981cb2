#include "lib/shortest_double.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace heron::lib {
namespace {

// A decimal of `count` significant digits: digits[0].digits[1..] * 10^exponent.
struct Decimal {
  char digits[24];
  int count;
  int exponent;
};

bool reads_back(const Decimal& d, double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%c.%.*se%d", d.digits[0], d.count - 1, d.digits + 1,
                d.exponent);
  return std::strtod(text, nullptr) == value;
}

// One unit in the last digit up (`step` 1) or down (-1), carrying into the exponent.
Decimal neighbour(Decimal d, int step) {
  int i = d.count - 1;
  if (step > 0) {
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i < 0) {
      d.digits[0] = '1';
      ++d.exponent;
    } else {
      ++d.digits[i];
    }
  } else {
    while (i >= 0 && d.digits[i] == '0') d.digits[i--] = '9';
    --d.digits[i];  // the first digit is never 0
    if (d.digits[0] == '0') {
      std::memmove(d.digits, d.digits + 1, static_cast<std::size_t>(d.count - 1));
      d.digits[d.count - 1] = '9';
      --d.exponent;
    }
  }
  return d;
}

// The fewest digits that read back; among decimals of that many digits, the
// closest to the value. That is the correctly rounded one, or (where the
// values that read back lie unevenly about it, at a power of two) one of its
// two neighbours.
Decimal shortest(double value) {
  Decimal d{};
  for (int count = 1; count <= 17; ++count) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", count - 1, value);
    d.count = count;
    d.digits[0] = text[0];
    int k = count == 1 ? 1 : 2;
    for (int i = 1; i < count; ++i) d.digits[i] = text[k++];
    d.exponent = std::atoi(text + k + 1);
    if (reads_back(d, value)) return d;
    for (const int step : {1, -1}) {
      const Decimal next = neighbour(d, step);
      if (reads_back(next, value)) return next;
    }
  }
  return d;  // 17 digits always read back
}

}  // namespace

std::size_t shortest_double(double value, char* out) noexcept {
  char* p = out;
  if (std::signbit(value)) *p++ = '-';
  const double magnitude = std::fabs(value);
  if (std::isnan(value) || std::isinf(value) || magnitude == 0) {
    const char* name = std::isnan(value) ? "nan" : std::isinf(value) ? "inf" : "0";
    std::strcpy(p, name);
    return static_cast<std::size_t>(p - out) + std::strlen(name);
  }
  Decimal d = shortest(magnitude);
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  // The scientific and the fixed forms; the shorter wins, fixed on a tie.
  char scientific[32];
  int s = 0;
  scientific[s++] = d.digits[0];
  if (d.count > 1) {
    scientific[s++] = '.';
    for (int i = 1; i < d.count; ++i) scientific[s++] = d.digits[i];
  }
  s += std::snprintf(scientific + s, sizeof scientific - static_cast<std::size_t>(s), "e%c%02d",
                     d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
  int fixed_length;
  if (d.exponent >= d.count - 1) {
    fixed_length = d.exponent + 1;
  } else if (d.exponent >= 0) {
    fixed_length = d.count + 1;
  } else {
    fixed_length = 1 + 1 + (-d.exponent - 1) + d.count;
  }
  if (fixed_length > s) {
    std::memcpy(p, scientific, static_cast<std::size_t>(s));
    p += s;
  } else if (d.exponent >= d.count - 1) {
    // An integer in the fixed form is written exactly, as "%.0f" writes it.
    p += std::snprintf(p, shortest_double_room - 1, "%.0f", magnitude);
  } else if (d.exponent >= 0) {
    std::memcpy(p, d.digits, static_cast<std::size_t>(d.exponent + 1));
    p += d.exponent + 1;
    *p++ = '.';
    std::memcpy(p, d.digits + d.exponent + 1, static_cast<std::size_t>(d.count - d.exponent - 1));
    p += d.count - d.exponent - 1;
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int i = 1; i < -d.exponent; ++i) *p++ = '0';
    std::memcpy(p, d.digits, static_cast<std::size_t>(d.count));
    p += d.count;
  }
  *p = '\0';
  return static_cast<std::size_t>(p - out);
}

}  // namespace heron::lib
