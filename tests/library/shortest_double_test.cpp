// The WebAssembly build's shortest double against std::to_chars, which the
// other builds use: the trace's stored doubles must read the same on both.
#include "lib/shortest_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

std::string reference(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : "error";
}

// The fallback leans on the C library's printf and strtod rounding correctly.
// The Windows C library's strtod does not always (it reads
// 3.839223843572815e-239 back as 0x0E70000000000000, one digit short), and
// only the WebAssembly build uses the fallback, so it is not compared there.
#ifdef _WIN32
#define SKIP_WHERE_STRTOD_ROUNDS_WRONGLY() \
  GTEST_SKIP() << "the Windows C library's strtod does not round correctly; the fallback is not used there"
#else
#define SKIP_WHERE_STRTOD_ROUNDS_WRONGLY() static_cast<void>(0)
#endif

std::string fallback(double value) {
  char text[heron::lib::shortest_double_room];
  const std::size_t size = heron::lib::shortest_double(value, text);
  return std::string(text, size);
}

TEST(ShortestDouble, MatchesToCharsOnSpecialAndChosenValues) {
  SKIP_WHERE_STRTOD_ROUNDS_WRONGLY();
  for (const double value : {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.8,
                             2.3,
                             3.1,
                             0.1,
                             1e-4,
                             1e-5,
                             123456.0,
                             1e21,
                             1e22,
                             1e23,
                             1.85e47,
                             4.9e-324,
                             2.2250738585072014e-308,
                             1.7976931307e308,
                             5e-324,
                             9007199254740993.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(fallback(value), reference(value)) << std::bit_cast<std::uint64_t>(value);
  }
}

// Powers of two are where the doubles that read back lie unevenly about a value.
TEST(ShortestDouble, MatchesToCharsOnEveryPowerOfTwoAndItsNeighbours) {
  SKIP_WHERE_STRTOD_ROUNDS_WRONGLY();
  for (std::uint64_t exponent = 0; exponent < 0x7FF; ++exponent) {
    const std::uint64_t bits = exponent << 52;
    for (const std::uint64_t near : {bits, bits + 1, bits - (exponent != 0 ? 1 : 0)}) {
      const double value = std::bit_cast<double>(near);
      ASSERT_EQ(fallback(value), reference(value)) << std::hex << near;
    }
  }
}

TEST(ShortestDouble, MatchesToCharsOnRandomDoubles) {
  SKIP_WHERE_STRTOD_ROUNDS_WRONGLY();
#ifdef HERON_TESTS_UNDER_EMULATOR
  // Outside WebAssembly this compares the target's printf and strtod, not
  // heron's code, with to_chars: seconds natively, a minute and a half under
  // an emulator, where the chosen values and the powers of two above still run.
  GTEST_SKIP() << "200,000 values of the C library under an emulator; the host's run compares them";
#endif
  std::mt19937_64 random(2026);
  std::uniform_int_distribution<int> digits(1, 17);
  for (int i = 0; i < 200000; ++i) {
    // Random bits (every exponent alike), and short decimals (the values people type).
    double value = std::bit_cast<double>(random());
    if (i % 2 == 1) {
      const int count = digits(random);
      const std::string text = std::to_string(random() % 100000000000000000ull).substr(0, count) +
                               "e" + std::to_string(static_cast<int>(random() % 640) - 330);
      value = std::strtod(text.c_str(), nullptr);
    }
    ASSERT_EQ(fallback(value), reference(value)) << std::hex << std::bit_cast<std::uint64_t>(value);
  }
}

}  // namespace
