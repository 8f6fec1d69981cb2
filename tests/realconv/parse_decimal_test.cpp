// parse_decimal: the token table of the legacy rules (values as exact bit
// patterns), the rounding the digit accumulation and the scaling leave, the
// exponent limits and the overflow fault.
#include <gtest/gtest.h>

#include <string>

#include "realconv/realconv.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

using testing::ext;
using testing::ProgramUnit;
using testing::UnitFault;

constexpr Extended zero = ext(false, 0, 0);
constexpr Extended negative_zero = ext(true, 0, 0);
constexpr Extended one = ext(false, 0x3FFF, 1ull << 63);
constexpr Extended five = ext(false, 0x4001, 0xA000000000000000ull);
constexpr Extended twelve = ext(false, 0x4002, 0xC000000000000000ull);
constexpr Extended fifteen = ext(false, 0x4002, 0xF000000000000000ull);

struct TokenCase {
  const char* text;
  Extended value;
  std::int32_t code;
};

class RealConvParse : public ProgramUnit {};

TEST_F(RealConvParse, TokenTable) {
  const TokenCase cases[] = {
      {"5", five, 0},
      {"5.", five, 0},
      {".5", ext(false, 0x3FFE, 1ull << 63), 0},
      {".", zero, 0},
      {"-.", negative_zero, 0},
      {"e5", zero, 0},
      {".e1", zero, 0},
      {"+.5e+1", five, 0},
      {"00.0500", ext(false, 0x3FFA, 0xCCCCCCCCCCCCCCCDull), 0},  // nearest to 0.05
      {"-2.5E-3", ext(true, 0x3FF6, 0xA3D70A3D70A3D70Aull), 0},   // nearest to -0.0025
      {"  7", ext(false, 0x4001, 0xE000000000000000ull), 0},
      {"", zero, 1},
      {"+", zero, 2},
      {"-", zero, 2},
      {"E", zero, 2},
      {"\t5", zero, 1},  // only the blank is skipped
      {"1e", one, 3},
      {"1e+", one, 4},
      {"12x", twelve, 3},
      {"-12x", twelve, 4},  // the value carries no sign
      {"1.5x", fifteen, 4},  // nor any scaling
      {"1.2.3", twelve, 4},
      {"3,4,5", ext(false, 0x4000, 0xC000000000000000ull), 2},
      {"1e5x", one, 4},
      {"1e-", one, 4},
      {"0e5120", x87::positive_infinity, 0},
      {"-0e5120", x87::negative_infinity, 0},
      {"-5e-5120", negative_zero, 0},
      {"0.0e5120", zero, 0},  // n = 5119: zero times anything
      {"0.1", ext(false, 0x3FFB, 0xCCCCCCCCCCCCCCCDull), 0},  // nearest to 0.1
      {"5e-4950", ext(false, 0, 0xE), 0},                      // a denormal, silently
      {"1e-4960", zero, 0},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_decimal(c.text);
    EXPECT_EQ(r.code, c.code) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
  }
}

TEST_F(RealConvParse, NullTextIsCodeOne) {
  const ParseResult r = parse_decimal(nullptr);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.value, zero);
}

// Against the nearest extended values, derived from exact integers: the
// accumulation and the rounded table entries leave these one unit off.
TEST_F(RealConvParse, RoundingsOfAccumulationAndScaling) {
  const TokenCase cases[] = {
      // nearest 408D:E596B7B0C643C719; one unit above
      {"1e43", ext(false, 0x408D, 0xE596B7B0C643C71Aull), 0},
      // nearest 4064:FC6F7C4045812296; one unit above
      {"5e30", ext(false, 0x4064, 0xFC6F7C4045812297ull), 0},
      // nearest 405F:C77487FB61B9F077; one unit below
      {"123456789012345678901234567890", ext(false, 0x405F, 0xC77487FB61B9F076ull), 0},
      // 21 digits, no scaling: every digit past the 19th rounds on its own;
      // nearest 4044:87865A72BB4B260F, one unit below
      {"624997906612130251700", ext(false, 0x4044, 0x87865A72BB4B260Eull), 0},
      // exactly the midpoint of two doubles (the store then ties to even)
      {"185e45", ext(false, 0x409C, 0x819EBF65056F7400ull), 0},
      // Integers up to 2^64 are exact; 2^64 + 3 is a tie, to even 2^64 + 4.
      {"18446744073709551615", ext(false, 0x403E, ~0ull), 0},
      {"18446744073709551616", ext(false, 0x403F, 1ull << 63), 0},
      {"18446744073709551619", ext(false, 0x403F, (1ull << 63) + 2), 0},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_decimal(c.text);
    EXPECT_EQ(r.code, 0) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

// Any total exponent n = e - f of magnitude 5120 or more is infinity or
// zero, however many digits the exponent has; leading zeros do not count.
TEST_F(RealConvParse, ExponentOfAnyLength) {
  const TokenCase cases[] = {
      {"1e000000000000000000000000000000000000000000003", ext(false, 0x4008, 0xFA00000000000000ull), 0},
      {"1e2147483647", x87::positive_infinity, 0},
      {"1e4294967296", x87::positive_infinity, 0},  // would wrap to 0 in 32 bits
      {"1e99999999999999999999999999999999999999", x87::positive_infinity, 0},
      {"-1e99999999999999999999999999999999999999", x87::negative_infinity, 0},
      {"1e-2147483648", zero, 0},
      {"1e-99999999999999999999999999999999999999", zero, 0},
      {"-1e-99999999999999999999999999999999999999", negative_zero, 0},
      // 71 fraction digits: n = 75 - 71 = 4
      {"0.00000000000000000000000000000000000000000000000000000000000000000000001e75",
       ext(false, 0x400C, 0x9C40000000000000ull), 0},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_decimal(c.text);
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

// Under the program's control word an overflowing scaling faults; n of 5120
// or more never does.
TEST_F(RealConvParse, OverflowFaultsBelowTheLimit) {
  for (const char* text : {"1e4933", "2e4932", "1e5119", "1.0e5120", "-1e4933"}) {
    try {
      parse_decimal(text);
      ADD_FAILURE() << text << " did not fault";
    } catch (const UnitFault& fault) {
      EXPECT_EQ(fault.flags, x87::flag_overflow) << text;
    }
  }
  const ParseResult largest = parse_decimal("1e4932");
  EXPECT_EQ(largest.code, 0);
  EXPECT_EQ(largest.value.exponent_field(), 0x7FFE);  // finite, near the top of the range
  EXPECT_EQ(parse_decimal("1e5120").value, x87::positive_infinity);
}

TEST(RealConvParseMasked, OverflowGivesInfinityWhenMasked) {
  x87::initialise();
  EXPECT_EQ(parse_decimal("1e4933").value, x87::positive_infinity);
  EXPECT_EQ(parse_decimal("-1e4933").value, x87::negative_infinity);
}

}  // namespace
}  // namespace heron::realconv
