// The software-unit conversions against the same rules on the hardware x87
// unit, over many random tokens and values: bits, codes and texts must agree.
// Both units run with all exceptions masked, so an overflowing token gives
// infinity on both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "hardware_reference.h"
#include "realconv/realconv.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

using testing::ext;

class RealConvDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!reference::available) GTEST_SKIP() << "no hardware x87 unit to compare with (none here, or an emulated one)";
    x87::initialise();  // masked, as the reference runs
  }
  std::mt19937_64 random_{20240611};

  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
  std::string digits(std::uint64_t count) {
    std::string s;
    for (std::uint64_t i = 0; i < count; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }

  // Tokens as the reading statement hands them over (at most 64 characters)
  // and some longer ones: every part optional, exponents clustered where the
  // scaling changes table entries, and now and then a stray character.
  std::string token() {
    std::string t;
    if (chance(5)) t += std::string(below(3) + 1, ' ');
    if (chance(30)) t += chance(50) ? "-" : "+";
    const std::uint64_t shape = below(10);
    std::uint64_t lengths[] = {below(4), below(21), below(41), 19 + below(3)};
    if (chance(5)) t += "1844674407370955161";  // where the digits leave the exact range
    t += digits(lengths[shape % 4]);
    if (chance(50)) {
      t += '.';  // appended apart: `"." + string` trips GCC 12's -O3 restrict warning
      t += digits(below(25));
    }
    if (chance(60)) {
      t += chance(50) ? "e" : "E";
      if (chance(60)) t += chance(60) ? "-" : "+";
      std::int64_t e;
      switch (below(5)) {
        case 0: e = static_cast<std::int64_t>(below(40)); break;
        case 1: e = static_cast<std::int64_t>(below(600)); break;
        case 2: e = 4900 + static_cast<std::int64_t>(below(80)); break;
        case 3: e = 5100 + static_cast<std::int64_t>(below(40)); break;
        default: e = static_cast<std::int64_t>(below(10000000000ull)); break;
      }
      t += std::to_string(e);
    }
    if (chance(8)) {
      const char stray[] = "x.,eE+- 0";
      t.insert(below(t.size() + 1), 1, stray[below(sizeof stray - 1)]);
    }
    return t;
  }

  // Values of every kind: doubles (the program's own), and extended values
  // with any exponent, denormals, zeros and specials included.
  x87::Extended value() {
    const bool negative = chance(30);
    switch (below(6)) {
      case 0: {
        double d;
        const std::uint64_t bits = random_();
        std::memcpy(&d, &bits, 8);
        return x87::load_double(d);
      }
      case 1: {  // small values, where the fixed form and its rounding act
        const double d = static_cast<double>(below(100000000)) / static_cast<double>(1 + below(100000));
        return x87::load_double(negative ? -d : d);
      }
      case 2:  // around the fixed/scientific switch (2^120) and up to 10^40
        return ext(negative, static_cast<std::uint16_t>(16383 + 100 + below(40)), random_() | (1ull << 63));
      case 3:
        return ext(negative, static_cast<std::uint16_t>(below(0x7FFF)), random_() | (1ull << 63));
      case 4:
        return ext(negative, 0, chance(50) ? random_() >> below(64) : 0);
      default:
        return ext(negative, 0x7FFF, chance(50) ? 1ull << 63 : random_() | (1ull << 63));
    }
  }
};

TEST_F(RealConvDifferential, ParseMatchesTheHardwareUnit) {
  for (int i = 0; i < 200000; ++i) {
    const std::string t = token();
    const ParseResult got = parse_decimal(t.c_str());
    const reference::Parsed want = reference::parse_decimal(t.c_str());
    ASSERT_EQ(got.code, want.code) << '"' << t << '"';
    ASSERT_EQ(got.value, want.value) << '"' << t << '"';
  }
}

TEST_F(RealConvDifferential, RenderMatchesTheHardwareUnit) {
  char out[256];
  for (int i = 0; i < 200000; ++i) {
    const x87::Extended v = value();
    std::int32_t width = 2, decimals = 2;  // the program's setting, a third of the time
    if (!chance(33)) {
      width = static_cast<std::int32_t>(below(280)) - 10;
      decimals = chance(40) ? -1 - static_cast<std::int32_t>(below(3))
                            : static_cast<std::int32_t>(chance(70) ? below(25) : below(240));
    }
    const std::uint32_t n = render_real(v, width, decimals, out);
    ASSERT_LE(n, max_text);
    ASSERT_EQ(std::string(out, n), reference::render_real(v, width, decimals))
        << ::testing::PrintToString(v) << " width " << width << " decimals " << decimals;
  }
}

// The scaling steps on their own, over the whole range of both arguments:
// a wrong table index or order shows here as a differing bit.
TEST_F(RealConvDifferential, ScalingMatchesTheHardwareUnit) {
  for (int i = 0; i < 200000; ++i) {
    const x87::Extended x = value();
    if (x.exponent_field() == 0x7FFF) continue;
    const auto n = static_cast<std::int32_t>(below(10400)) - 5200;
    ASSERT_EQ(scale_by_pow10(x, n), reference::scale_by_pow10(x, n))
        << ::testing::PrintToString(x) << " n " << n;
    const x87::Extended a = x87::absolute(x);
    const UnitScaled got = scale_to_unit(a);
    const reference::Scaled want = reference::scale_to_unit(a);
    ASSERT_EQ(got.y, want.y) << ::testing::PrintToString(a);
    ASSERT_EQ(got.k, want.k) << ::testing::PrintToString(a);
  }
}

}  // namespace
}  // namespace heron::realconv
