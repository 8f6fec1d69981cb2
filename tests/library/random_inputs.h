// Random inputs for the library's tests: triangles of every scale, numbers in
// every form the reader takes, and garbage (bytes no number holds, separators
// of every kind, Ctrl-Z, long tokens), so that every path of a run is met.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace heron_test {

inline std::string random_number(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  if (percent(rng) < 10) text += percent(rng) < 50 ? "-" : "+";
  const int digits = std::uniform_int_distribution<int>(0, percent(rng) < 5 ? 40 : 8)(rng);
  for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + percent(rng) % 10);
  if (percent(rng) < 50) {
    text += '.';
    const int decimals = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < decimals; ++i) text += static_cast<char>('0' + percent(rng) % 10);
  }
  if (text.empty() || text == "-" || text == "+") text += '1';
  if (percent(rng) < 30) {
    text += percent(rng) < 50 ? 'e' : 'E';
    if (percent(rng) < 40) text += percent(rng) < 50 ? "-" : "+";
    // Exponents from tiny to beyond the range, so faults and infinities come up.
    const int magnitude = percent(rng) < 80 ? 40 : (percent(rng) < 50 ? 400 : 6000);
    text += std::to_string(std::uniform_int_distribution<int>(0, magnitude)(rng));
  }
  return text;
}

inline std::string random_separator(std::mt19937_64& rng) {
  static const std::string separators[] = {" ", "  ", "\t", "\r\n", "\n", "\r", std::string(1, '\0')};
  return separators[std::uniform_int_distribution<int>(0, 6)(rng)];
}

inline std::string random_garbage(std::mt19937_64& rng) {
  std::string text;
  const int length = std::uniform_int_distribution<int>(1, 90)(rng);
  for (int i = 0; i < length; ++i) {
    text += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
  }
  return text;
}

// Three sides that make a triangle (or nearly: printed with few digits, some
// fall just outside), at a scale from tiny to beyond the double range.
inline std::string random_triangle(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-20, 40)(rng));
  const double a = (unit(rng) + 0.01) * scale;
  const double b = (unit(rng) + 0.01) * scale;
  const double c = std::fabs(a - b) + unit(rng) * (a + b - std::fabs(a - b));
  const int digits = std::uniform_int_distribution<int>(1, 19)(rng);
  char text[128];
  std::snprintf(text, sizeof text, "%.*g %.*g %.*g", digits, a, digits, b, digits, c);
  return text;
}

// One case's input.txt bytes.
inline std::string random_input(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> percent(0, 99);
  const int kind = percent(rng);
  if (kind < 10) return random_garbage(rng);
  if (kind < 50) return random_triangle(rng) + (kind < 20 ? random_separator(rng) : "");
  std::string input;
  const int sides = kind < 20 ? std::uniform_int_distribution<int>(0, 5)(rng) : 3;
  for (int i = 0; i < sides; ++i) {
    if (i > 0 || percent(rng) < 10) input += random_separator(rng);
    // Now and then a token that is no number, or a Ctrl-Z that ends the input.
    if (percent(rng) < 3) {
      input += "x";
    } else if (percent(rng) < 2) {
      input += '\x1a';
    }
    input += random_number(rng);
  }
  if (percent(rng) < 30) input += random_separator(rng);
  if (percent(rng) < 10) input += random_garbage(rng);
  return input;
}

}  // namespace heron_test
