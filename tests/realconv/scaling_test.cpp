// The supporting steps on cases whose answer follows from the legacy rules
// by hand; the differential tests cover their bulk against the hardware unit.
#include <gtest/gtest.h>

#include <string>

#include "realconv/realconv.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

using testing::ext;
using testing::ProgramUnit;

class RealConvScaling : public ProgramUnit {
 protected:
  static std::string digits(double x, std::int32_t n) {
    char out[256];
    const std::uint32_t count = make_digits(x87::load_double(x), n, out);
    return std::string(out, count);
  }
};

TEST_F(RealConvScaling, ScaleLimitsNeedNoArithmetic) {
  const Extended minus_three = x87::load_double(-3.0);
  EXPECT_EQ(scale_by_pow10(minus_three, 0), minus_three);
  EXPECT_EQ(scale_by_pow10(x87::positive_zero, 5120), x87::positive_infinity);
  EXPECT_EQ(scale_by_pow10(minus_three, 5120), x87::positive_infinity);
  EXPECT_EQ(scale_by_pow10(minus_three, INT32_MAX), x87::positive_infinity);
  EXPECT_EQ(scale_by_pow10(minus_three, -5120), x87::positive_zero);
  EXPECT_EQ(scale_by_pow10(minus_three, INT32_MIN), x87::positive_zero);
}

// A negative exponent divides by the exact entry: one rounding, so 3 / 10
// is the extended value nearest to 0.3.
TEST_F(RealConvScaling, NegativeExponentDivides) {
  EXPECT_EQ(scale_by_pow10(x87::load_double(3.0), -1), ext(false, 0x3FFD, 0x999999999999999Aull));
  EXPECT_EQ(scale_by_pow10(x87::load_double(5.0), -27), x87::divide(x87::load_double(5.0), pow10_step1[27]));
}

TEST_F(RealConvScaling, UnitRangeIsOneToSixteen) {
  const struct {
    double x;
    double y;
    std::int32_t k;
  } cases[] = {
      {0, 0, 0},
      {1, 1, 0},
      {10, 10, 0},  // [10, 16) stays
      {15.5, 15.5, 0},
      {16, 1.6, 1},
      {0.5, 5, -1},
  };
  for (const auto& c : cases) {
    const UnitScaled s = scale_to_unit(x87::load_double(c.x));
    EXPECT_EQ(s.k, c.k) << c.x;
    if (c.y == 1.6 || c.y == 5)
      EXPECT_EQ(s.y, scale_by_pow10(x87::load_double(c.x), -c.k)) << c.x;
    else
      EXPECT_EQ(s.y, x87::load_double(c.y)) << c.x;
  }
  // The smallest denormal, the largest value: in [1, 16) whatever the passes.
  for (const Extended x : {ext(false, 0, 1), ext(false, 0x7FFE, ~0ull), ext(false, 0, ~0ull >> 1)}) {
    const UnitScaled s = scale_to_unit(x);
    EXPECT_GE(s.y.exponent_field(), 0x3FFF);
    EXPECT_LE(s.y.exponent_field(), 0x3FFF + 3);
  }
  EXPECT_EQ(scale_to_unit(ext(false, 0, 1)).k, -4951);
}

// An unnormal operand under a masked invalid operation turns into a NaN on the
// way; the scaling must hand it back rather than chase it forever (found by
// fuzzing). heron itself only renders values widened from doubles.
TEST_F(RealConvScaling, NanMadeOnTheWayEndsTheLoop) {
  x87::initialise();  // all exceptions masked
  const UnitScaled s = scale_to_unit(ext(false, 0x02C0, 0x099A000000000000ull));
  EXPECT_EQ(s.y.exponent_field(), Extended::exponent_max);
}

TEST_F(RealConvScaling, DigitsRoundTwiceAndCarryIntoTheLead) {
  const struct {
    double x;
    std::int32_t n;
    const char* digits;
  } cases[] = {
      {0.125, 3, "0013500000000000000"},  // half-up at digit 3; the rest left as it was
      {0.125, 18, "0012500000000000000"},
      {0.125, 21, "0012500000000000000000"},  // no rounding, zeros appended
      {9.9999, 2, "1009990000000000023"},     // carry through the nines into the lead
      {12.5, 2, "1250000000000000000"},       // lead "1" from the subtraction of 10^18
      {0.1, 17, "0010000000000000001"},       // 17 places, ties-to-even, shown as they are
      {0, 1, "0000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(digits(c.x, c.n), c.digits) << c.x << " n " << c.n;
}

}  // namespace
}  // namespace heron::realconv
