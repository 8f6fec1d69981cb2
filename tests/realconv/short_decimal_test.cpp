// short_decimal against parse_decimal on the same token's text: the short
// form's path leaves out the steps that cannot round, so bits and flags
// must be those of the whole parse. Random tokens weighted to the edges:
// 19 digits (up to the largest, 9999999999999999999), leading zeros, every
// place of the point, exact and inexact quotients, zeros of either sign.
// Also against the hardware unit where there is one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <random>
#include <string>

#include "control_words.h"
#include "hardware_reference.h"
#include "realconv/realconv.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

struct ShortToken {
  std::string text;
  std::uint64_t digits = 0;
  std::uint32_t places = 0;
  bool negative = false;
};

ShortToken random_short_token(std::mt19937_64& random) {
  auto below = [&](std::uint64_t n) { return random() % n; };
  ShortToken t;
  const std::uint64_t sign = below(4);
  if (sign == 1) t.text += '+';
  if (sign == 2) {
    t.text += '-';
    t.negative = true;
  }
  // Lengths: mostly short, often the full 19; digits now and then all 9s,
  // all 0s, or a lone 5 after zeros (exact halves, quarters...).
  const std::uint64_t count = below(3) == 0 ? 19 : 1 + below(19);
  const std::uint64_t kind = below(8);
  std::string digits;
  for (std::uint64_t i = 0; i < count; ++i) {
    char c = static_cast<char>('0' + below(10));
    if (kind == 0) c = '9';
    if (kind == 1) c = '0';
    if (kind == 2) c = i + 1 == count ? '5' : '0';
    if (kind == 3 && i < count / 2) c = '0';  // leading zeros
    digits += c;
    t.digits = t.digits * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (below(4) != 0) {
    const std::uint64_t point = below(count + 1);  // before, inside or after the digits
    t.places = static_cast<std::uint32_t>(count - point);
    digits.insert(point, 1, '.');
  }
  t.text += digits;
  return t;
}

class RealConvShortDecimal : public ::testing::Test {
 protected:
  void SetUp() override { x87::initialise(); }
};

TEST_F(RealConvShortDecimal, MatchesTheWholeParseBitsAndFlags) {
  std::mt19937_64 random(20261215);
  const char* env = std::getenv("HERON_SHORT_DECIMAL_CASES");
  const long cases = env != nullptr ? std::atol(env) : 1000000;
  for (long i = 0; i < cases; ++i) {
    const ShortToken t = random_short_token(random);
    x87::clear_exceptions();
    const ParseResult want = parse_decimal(t.text.c_str());
    const std::uint16_t want_flags = x87::status_word();
    x87::clear_exceptions();
    const Extended got = short_decimal(t.digits, t.places, t.negative);
    ASSERT_EQ(want.code, 0) << t.text;
    ASSERT_EQ(got, want.value) << t.text;
    ASSERT_EQ(x87::status_word(), want_flags) << t.text;
  }
}

// With an exponent: the same tokens followed by E or e, a sign and one to
// six digits, under the run's control word (an overflow of the scaling
// faults, or gives +-infinity at 5120 and beyond), against the whole parse.
TEST(RealConvShortDecimalScaled, MatchesTheWholeParseBitsFlagsAndFaults) {
  std::mt19937_64 random(20261218);
  for (int i = 0; i < 300000; ++i) {
    const ShortToken t = random_short_token(random);
    const int digits = 1 + static_cast<int>(random() % 6);
    std::int64_t exponent = 0;
    std::string text = t.text + (random() % 2 ? 'e' : 'E');
    const bool negative = random() % 2 != 0;
    if (negative || random() % 3 == 0) text += negative ? '-' : '+';
    const bool large = random() % 3 == 0;  // about the range's ends
    for (int d = 0; d < digits; ++d) {
      const int digit = large && d == 0 && digits == 4 ? 4 + static_cast<int>(random() % 2)
                                                      : static_cast<int>(random() % 10);
      text += static_cast<char>('0' + digit);
      exponent = exponent * 10 + digit;
    }
    const std::int64_t scale = (negative ? -exponent : exponent) - t.places;

    auto outcome = [](auto parse) {
      x87::set_fault_hook(&testing::throw_fault);
      x87::initialise(test::program_control);
      std::optional<Extended> value;
      std::uint16_t fault = 0;
      try {
        value = parse();
      } catch (const testing::UnitFault& f) {
        fault = f.flags;
      }
      return std::tuple{value, fault, x87::status_word()};
    };
    const auto want = outcome([&] {
      const ParseResult r = parse_decimal(text.c_str());
      EXPECT_EQ(r.code, 0) << text;
      return r.value;
    });
    const auto got = outcome([&] { return short_decimal_scaled(t.digits, scale, t.negative); });
    ASSERT_EQ(std::get<0>(got), std::get<0>(want)) << text;
    ASSERT_EQ(std::get<1>(got), std::get<1>(want)) << text;
    ASSERT_EQ(std::get<2>(got), std::get<2>(want)) << text;
  }
  x87::initialise();
}

TEST_F(RealConvShortDecimal, MatchesTheHardwareUnit) {
  if (!reference::available) GTEST_SKIP() << "no hardware x87 unit to compare with";
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const ShortToken t = random_short_token(random);
    ASSERT_EQ(short_decimal(t.digits, t.places, t.negative), reference::parse_decimal(t.text.c_str()).value)
        << t.text;
  }
}

// The edges by name: the largest 19 digits, the most places, a quotient that
// is exact (no inexact flag) and one that is not, and zeros keep their sign.
TEST_F(RealConvShortDecimal, Edges) {
  struct Case {
    const char* text;
    std::uint64_t digits;
    std::uint32_t places;
    bool negative;
  };
  const Case cases[] = {
      {"9999999999999999999", 9999999999999999999ull, 0, false},
      {"-999999999999999999.9", 9999999999999999999ull, 1, true},
      {".9999999999999999999", 9999999999999999999ull, 19, false},
      {"0.0000000000000000001", 1, 19, false},
      {"12.25", 1225, 2, false},
      {"0.1", 1, 1, false},
      {"-0.000", 0, 3, true},
      {"+0", 0, 0, false},
      {"18446744073709551.61", 1844674407370955161ull, 2, false},
  };
  for (const Case& c : cases) {
    x87::clear_exceptions();
    const ParseResult want = parse_decimal(c.text);
    const std::uint16_t want_flags = x87::status_word();
    x87::clear_exceptions();
    EXPECT_EQ(short_decimal(c.digits, c.places, c.negative), want.value) << c.text;
    EXPECT_EQ(x87::status_word(), want_flags) << c.text;
  }
}

}  // namespace
}  // namespace heron::realconv
