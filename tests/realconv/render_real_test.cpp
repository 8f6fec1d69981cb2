// render_real: the texts of the program's own setting (width 2, 2 decimals)
// and of the other widths, decimals and forms, from the legacy rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "realconv/realconv.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

using testing::ext;
using testing::ProgramUnit;

class RealConvRender : public ProgramUnit {
 protected:
  static std::string text(Extended v, std::int32_t width, std::int32_t decimals) {
    char out[256];
    const std::uint32_t n = render_real(v, width, decimals, out);
    return std::string(out, n);
  }
  static std::string text(double d, std::int32_t width, std::int32_t decimals) {
    return text(x87::load_double(d), width, decimals);
  }
};

struct DoubleCase {
  double value;
  const char* text;
};

// The doubles nearest to the values named; the comments say on which side
// of the decimal value the double lies where that decides the text.
TEST_F(RealConvRender, ProgramSettingWidth2Decimals2) {
  const DoubleCase cases[] = {
      {6, "6.00"},
      {0, "0.00"},
      {-0.0, "-0.00"},
      {-1.5, "-1.50"},
      {-0.001, "-0.00"},
      {0.00001, "0.00"},
      {0.125, "0.13"},  // 17-digit 0125..., half-up at the second place
      {0.005, "0.01"},  // above
      {std::nextafter(0.005, 0.0), "0.01"},  // 0.00499999999999999989: 17 places round up first
      {0.015, "0.02"},  // below, yet 17 places give 0.0150...
      {0.045, "0.05"},  // below
      {1.005, "1.00"},  // below
      {2.675, "2.67"},  // below
      {9.995, "9.99"},  // below
      {99.995, "100.00"},  // above
      {12345.678, "12345.68"},
      {1.0e35, "99999999999999996900000000000000000.00"},
      {1.0e36, "1000000000000000042000000000000000000.00"},
      {0x1p120, " 1.3E+0036"},
      {1.06e37, " 1.0E+0037"},  // lead "1": rounded one place to the right
      {1.0e300, " 1.0E+0300"},
      {std::numeric_limits<double>::max(), " 1.8E+0308"},
      {0x1p120 * (1 - 0x1p-53), "1329227995784915725000000000000000000.00"},  // below 2^120: fixed
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.value, 2, 2), c.text) << c.value;
}

struct SettingCase {
  double value;
  std::int32_t width;
  std::int32_t decimals;
  const char* text;
};

TEST_F(RealConvRender, OtherSettings) {
  const SettingCase cases[] = {
      {2.5, 0, 0, "3"},
      {0.5, 0, 0, "1"},
      {-0.4, 0, 0, "-0"},
      {9.5, 0, 0, "10"},
      {2.5, 2, 0, " 3"},
      {2.5, 6, 0, "     3"},
      {2.5, -7, 0, "3"},  // a negative width adds nothing
      {0.1, 0, 20, "0.10000000000000001000"},
      {9.999, 0, 2, "10.00"},
      {3.14159, 10, -1, " 3.1E+0000"},
      {3.14159, -3, -1, " 3.1E+0000"},
      {3.14159, 12, -1, " 3.142E+0000"},
      {3.14159, 26, -1, " 3.14158999999999988E+0000"},
      {3.14159, 27, -1, "  3.14158999999999988E+0000"},
      {0, 10, -1, " 0.0E+0000"},
      {-1234.5, 12, -1, "-1.235E+0003"},
      {0.00001, 2, -1, " 1.0E-0005"},
      {std::numeric_limits<double>::denorm_min(), 2, -1, " 4.9E-0324"},
      {12.7, 10, -1, " 1.2E+0001"},  // lead "1": rounded one place to the right
      {1.27, 10, -1, " 1.3E+0000"},
      {9.99, 10, -1, " 1.0E+0001"},
      {10.0, 0, 1, "10.0"},  // [10, 16) is not scaled
      {1e36, 0, 0, "1000000000000000042000000000000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(c.value, c.width, c.decimals), c.text)
        << c.value << " width " << c.width << " decimals " << c.decimals;
}

TEST_F(RealConvRender, WidthAndDecimalsAreClamped) {
  const std::string wide = text(3.14159, 300, 3);
  EXPECT_EQ(wide, std::string(250, ' ') + "3.142");

  // 216 decimals at most: 1 sign + 37 digits + point + 216 = 255 characters.
  const std::string longest = text(-0x1p120 * (1 - 0x1p-53), 0, 1000);
  ASSERT_EQ(longest.size(), max_text);
  EXPECT_EQ(longest.substr(0, 39), "-1329227995784915725000000000000000000.");
  EXPECT_EQ(longest.substr(39), std::string(216, '0'));

  // Any width below 10 asks for the scientific form's least digits, down to
  // the most negative width (found by fuzzing: width - 8 overflowed there).
  EXPECT_EQ(text(3.14159, INT32_MIN, -1), " 3.1E+0000");
  EXPECT_EQ(text(3.14159, INT32_MIN, 2), "3.14");
}

TEST_F(RealConvRender, SpecialsFromTheirBits) {
  const Extended quiet_nan = x87::default_nan;
  const Extended positive_nan = ext(false, 0x7FFF, 0xC000000000000001ull);
  const struct {
    Extended value;
    std::int32_t width;
    const char* text;
  } cases[] = {
      {x87::positive_infinity, 2, "+Inf"},
      {x87::negative_infinity, 2, "-Inf"},
      {quiet_nan, 2, "Nan"},
      {positive_nan, 2, "Nan"},
      {quiet_nan, 8, "     Nan"},
      {x87::negative_infinity, 6, "  -Inf"},
      {x87::positive_infinity, 300, "+Inf"},  // padding at the clamp: 251 blanks
  };
  for (const auto& c : cases) {
    const std::string t = text(c.value, c.width, 2);
    const std::size_t blanks = c.width > 255 ? 251 : 0;
    EXPECT_EQ(t, std::string(blanks, ' ') + c.text) << c.text << " width " << c.width;
  }
  // The same texts in the scientific form: the decimals play no part.
  EXPECT_EQ(text(x87::positive_infinity, 0, -1), "+Inf");
}

// The extremes of the format render without a fault under the program's
// control word: denormals need three passes of the scaling.
TEST_F(RealConvRender, ExtremesDoNotFault) {
  const Extended largest = ext(false, 0x7FFE, ~0ull);
  const Extended smallest = ext(false, 0, 1);
  EXPECT_EQ(text(largest, 2, 2), " 1.1E+4932");  // 1.1897...: scaled to 11.89..., lead "1"
  EXPECT_EQ(text(smallest, 2, 2), "0.00");
  EXPECT_EQ(text(smallest, 2, -1), " 3.6E-4951");
  EXPECT_EQ(text(ext(true, 0, 1), 12, -1), "-3.645E-4951");
}

}  // namespace
}  // namespace heron::realconv
