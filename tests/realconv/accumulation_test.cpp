// parse_decimal's digit accumulation against the legacy steps done one by
// one on the software unit (v = v x 10 + digit, each an operation of the
// unit, from v = 0), then the same scaling and sign: bits, codes, the status
// word, and the fault, under three control words (every exception masked;
// the run's; the run's with inexact unmasked too, where the first inexact
// step faults). The tokens are long ones above all (20 to 64 digits, the
// most the reading statement hands over, and a few of thousands), with
// leading zeros, runs of nines and zeros, exponents, and a stray character.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "control_words.h"
#include "realconv/constants.h"
#include "realconv/realconv.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

using testing::UnitFault;

constexpr std::uint16_t inexact_unmasked = test::program_control & ~x87::flag_inexact;
constexpr std::uint16_t control_words[] = {test::masked_control, test::program_control,
                                           inexact_unmasked};

// What a parse gave: its result, or the fault it took; the status word after.
struct ParseOutcome {
  std::optional<ParseResult> result;
  std::uint16_t fault_flags = 0;
  std::uint16_t status = 0;
};

template <class Parse>
ParseOutcome run_under(std::uint16_t control, Parse parse) {
  x87::set_fault_hook(&testing::throw_fault);
  x87::initialise(control);
  ParseOutcome o;
  try {
    o.result = parse();
  } catch (const UnitFault& f) {
    o.fault_flags = f.flags;
  }
  o.status = x87::status_word();
  return o;
}

// A token by parts, and the legacy steps on them.
struct Token {
  bool negative = false;
  std::string whole, fraction;
  bool point = false;
  std::optional<std::int64_t> exponent;
  bool stray = false;  // an 'x' after the digits: stops there, code != 0

  std::string text() const {
    std::string t = negative ? "-" : "";
    t += whole;
    if (point) {
      t += '.';
      t += fraction;
    }
    if (stray) return t + 'x';
    if (exponent) t += 'e' + std::to_string(*exponent);
    return t;
  }

  ParseResult stepwise() const {
    x87::Extended v = x87::positive_zero;
    for (const char c : whole + fraction)
      v = x87::add(x87::multiply(v, detail::ten), x87::load_int32(c - '0'));
    const std::string t = text();
    if (stray) return {v, static_cast<std::int32_t>(t.size())};
    std::int64_t total = exponent.value_or(0) - static_cast<std::int64_t>(fraction.size());
    if (total > detail::exponent_limit) total = detail::exponent_limit;
    if (total < -detail::exponent_limit) total = -detail::exponent_limit;
    v = scale_by_pow10(v, static_cast<std::int32_t>(total));
    return {negative ? x87::negate(v) : v, 0};
  }
};

class RealConvAccumulation : public ::testing::Test {
 protected:
  void TearDown() override { x87::initialise(); }

  std::mt19937_64 random_{20261218};
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

  // Digits in runs: random, nines, zeros, or the edge of the exact range.
  std::string digits(std::uint64_t count) {
    std::string s;
    while (s.size() < count) {
      switch (below(6)) {
        case 0: s += std::string(1 + below(20), '9'); break;
        case 1: s += std::string(1 + below(20), '0'); break;
        case 2: s += "1844674407370955161"; break;  // where the digits leave the exact range
        default: s += static_cast<char>('0' + below(10)); break;
      }
    }
    s.resize(count);
    return s;
  }

  Token token() {
    Token t;
    t.negative = chance(20);
    const std::uint64_t total = chance(85) ? 20 + below(45) : below(20);
    const std::uint64_t fraction = chance(50) ? below(total + 1) : 0;
    t.whole = std::string(chance(20) ? below(10) : 0, '0') + digits(total - fraction);
    t.point = fraction != 0 || chance(10);
    t.fraction = digits(fraction);
    if (chance(40)) {
      switch (below(4)) {
        case 0: t.exponent = static_cast<std::int64_t>(below(60)) - 30; break;
        case 1: t.exponent = static_cast<std::int64_t>(below(1200)) - 600; break;
        case 2: t.exponent = 4860 + static_cast<std::int64_t>(below(80)); break;
        default: t.exponent = -4990 - static_cast<std::int64_t>(below(60)); break;
      }
    }
    t.stray = chance(10);
    if (t.whole.empty() && t.fraction.empty()) t.whole = "0";
    return t;
  }

  void expect_same(const Token& t, std::uint16_t control) {
    const std::string text = t.text();
    const ParseOutcome got = run_under(control, [&] { return parse_decimal(text.c_str()); });
    const ParseOutcome want = run_under(control, [&] { return t.stepwise(); });
    ASSERT_EQ(got.result.has_value(), want.result.has_value()) << text << " control " << control;
    if (got.result) {
      ASSERT_EQ(got.result->value, want.result->value) << text << " control " << control;
      ASSERT_EQ(got.result->code, want.result->code) << text;
    }
    ASSERT_EQ(got.fault_flags, want.fault_flags) << text << " control " << control;
    ASSERT_EQ(got.status, want.status) << text << " control " << control;
  }
};

TEST_F(RealConvAccumulation, RandomTokensMatchTheSteps) {
  for (int i = 0; i < 150000; ++i) {
    const Token t = token();
    for (const std::uint16_t control : control_words) expect_same(t, control);
  }
}

// Past the range where the steps are taken together (v near 2^16000, some
// 4,800 digits) and on to the overflow of the accumulation itself.
TEST_F(RealConvAccumulation, ThousandsOfDigits) {
  for (const std::size_t count : {4810u, 4830u, 4931u, 4932u, 4933u, 5000u}) {
    for (const char fill : {'9', '1'}) {
      Token t;
      t.whole = std::string(count, fill);
      for (const std::uint16_t control : control_words) expect_same(t, control);
      t.point = true;
      t.fraction = "5";
      t.exponent = -4900;
      for (const std::uint16_t control : control_words) expect_same(t, control);
    }
  }
}

// The exact steps raise nothing: a token of at most 19 digits (or one whose
// later digits all add to an exact value) leaves the status word clear.
TEST_F(RealConvAccumulation, ExactDigitsRaiseNothing) {
  for (const char* text : {"9999999999999999999", "18446744073709551610", "18446744073709551615",
                           "184467440737095516150", "0000000000000000000000000000000000001"}) {
    Token t;
    t.whole = text;
    for (const std::uint16_t control : control_words) expect_same(t, control);
  }
  const ParseOutcome o = run_under(inexact_unmasked, [] { return parse_decimal("18446744073709551615"); });
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.status, 0);
}

}  // namespace
}  // namespace heron::realconv
