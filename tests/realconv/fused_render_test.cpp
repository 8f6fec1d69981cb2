// The fused rendering path against the stepwise sequence it replaces, on the
// software unit itself: the digits integer against make_digits, and
// render_real against render_real_stepwise, comparing texts, the status word
// and faults over many random values weighted to where the roundings act
// (ties at the 17th place and at the last decimal, carries through nines,
// powers of ten, the ends of the fused range). HERON_RENDER_CASES sets the
// count of each (default 300,000).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "control_words.h"
#include "realconv/realconv.h"
#include "realconv/pow10_division.h"
#include "realconv/render_stepwise.h"
#include "realconv/rounded_digits.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

using testing::ext;
using testing::UnitFault;

int case_count() {
  const char* text = std::getenv("HERON_RENDER_CASES");
  return text ? std::atoi(text) : 300000;
}

class RealConvFused : public ::testing::Test {
 protected:
  void SetUp() override {
    x87::set_fault_hook(&testing::throw_fault);
    x87::initialise();
  }
  std::mt19937_64 random_{20261215};

  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

  // An integer of up to 18 digits shaped like the digit strings that round
  // differently: a run of nines, a 5 followed by zeros (a tie at that place)
  // or by nines (just below one), or random digits.
  std::uint64_t digit_pattern() {
    const auto length = static_cast<std::int32_t>(1 + below(18));
    const auto cut = static_cast<std::int32_t>(below(static_cast<std::uint64_t>(length) + 1));
    std::uint64_t v = 0;
    const std::uint64_t shape = below(5);
    for (std::int32_t i = 0; i < length; ++i) {
      std::uint64_t d = below(10);
      if (shape == 0) d = 9;
      if (shape == 1 && i >= cut) d = i == cut ? 5 : 0;
      if (shape == 2 && i >= cut) d = i == cut ? 4 : 9;
      if (shape == 3 && i < cut) d = 9;
      v = v * 10 + d;
    }
    return v;
  }

  // A value whose product with 10^17 lands on or next to the integer or
  // half-integer spelt by a digit pattern: the pattern (plus one half, or
  // not) divided back by a power of ten on the unit, nudged by an ulp or two.
  Extended near_pattern() {
    Extended v = x87::load_int64(static_cast<std::int64_t>(digit_pattern() | 1));
    if (chance(50)) v = x87::add(v, ext(false, 0x3FFE, 1ull << 63));  // + 0.5
    v = scale_by_pow10(v, -static_cast<std::int32_t>(below(40)));
    if (chance(40)) v.significand += below(5) - 2;
    v.significand |= 1ull << 63;
    return v;
  }

  // Values of every kind for the whole of render_real.
  Extended value() {
    const bool negative = chance(30);
    Extended v;
    switch (below(10)) {
      case 0: case 1: case 2:
        v = near_pattern();
        break;
      case 3: {  // the program's areas: doubles with up to 2 decimals, and their neighbours
        const double d = static_cast<double>(below(100000000000ull)) / (chance(50) ? 100.0 : 1000.0);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        v = x87::load_double_bits(bits + below(3) - 1);
        break;
      }
      case 4:  // powers of ten and their neighbours
        v = scale_by_pow10(ext(false, 0x3FFF, 1ull << 63), static_cast<std::int32_t>(below(60)) - 25);
        v.significand += below(3) - 1;
        v.significand |= 1ull << 63;
        break;
      case 5:  // anywhere in the exponent range
        v = ext(false, static_cast<std::uint16_t>(1 + below(0x7FFE)), random_() | (1ull << 63));
        break;
      case 8:  // short significands: exact products with fractions
        v = ext(false, static_cast<std::uint16_t>(0x3FFF - 20 + below(60)),
                ((random_() >> (30 + below(30))) << 30) | (1ull << 63));
        break;
      case 6:  // the ends of the fused range: 2^-56 and 10^17 by the decimals
        v = ext(false, static_cast<std::uint16_t>(chance(50) ? 0x3FFF - 58 + below(5) : 0x3FFF + 50 + below(12)),
                random_() | (1ull << 63));
        break;
      case 7:  // zeros, denormals, unnormals, specials
        switch (below(4)) {
          case 0: v = ext(false, 0, 0); break;
          case 1: v = ext(false, 0, random_() >> below(64)); break;
          case 2: v = ext(false, static_cast<std::uint16_t>(1 + below(0x7FFE)), random_() >> 1); break;
          default: v = ext(false, 0x7FFF, chance(50) ? 1ull << 63 : random_()); break;
        }
        break;
      case 9:
      default:  // small values, where the fixed form's rounding acts
        v = x87::load_double(static_cast<double>(below(100000000)) / static_cast<double>(1 + below(100000)));
        break;
    }
    return negative ? x87::negate(v) : v;
  }
};

struct Outcome {
  std::string text;
  std::uint16_t status = 0;
  std::optional<std::uint16_t> fault;
};

template <typename Render>
Outcome run(Render render, Extended v, std::int32_t width, std::int32_t decimals,
            std::uint16_t control) {
  x87::initialise();
  x87::load_control_word(control);
  Outcome o;
  char out[256];
  try {
    o.text.assign(out, render(v, width, decimals, out));
  } catch (const UnitFault& f) {
    o.fault = f.flags;
  }
  o.status = x87::status_word();
  x87::initialise();  // masked again for the next value's making
  return o;
}

// The divisors are the table's powers, and dividing by reciprocal gives the
// unit's quotient bits and flags for dividends of every significand,
// including those equal to, just below and just above the divisor's.
TEST_F(RealConvFused, DivisionByReciprocalMatchesTheUnit) {
  for (std::int32_t m = 1; m <= detail::max_exact_pow10; ++m) {
    const detail::Pow10Divisor& d = detail::pow10_divisors.at[m];
    ASSERT_EQ(ext(false, d.exponent_field, d.significand), pow10_step1[m]) << m;
  }
  const int cases = case_count();
  for (int c = 0; c < cases; ++c) {
    const auto m = static_cast<std::int32_t>(1 + below(detail::max_exact_pow10));
    const std::uint64_t d = detail::pow10_divisors.at[m].significand;
    std::uint64_t significand = random_();
    switch (below(4)) {
      case 0: significand = d + below(5) - 2; break;
      case 1: {  // short values, and multiples of the divisor's odd part
        const std::uint64_t shift = below(64);
        significand = (d >> shift) << below(shift + 1);
        break;
      }
      case 2: significand = ~0ull - below(3); break;
      default: break;
    }
    significand |= 1ull << 63;
    const Extended x = ext(chance(20), static_cast<std::uint16_t>(0x3FFF + below(200)), significand);
    x87::initialise();
    const Extended want = x87::divide(x, pow10_step1[m]);
    const std::uint16_t want_status = x87::status_word();
    x87::initialise();
    ASSERT_EQ(detail::divide_by_pow10(x, m), want) << ::testing::PrintToString(x) << " m " << m;
    ASSERT_EQ(x87::status_word(), want_status) << ::testing::PrintToString(x) << " m " << m;
  }
}

// Dropping places by multiplication gives the quotient for every dividend
// below 2^61: at and around multiples of each divisor, and at the top.
TEST_F(RealConvFused, DroppingPlacesMatchesDivision) {
  for (std::int32_t n = 1; n <= detail::max_rounded_places; ++n) {
    const std::uint64_t d = detail::decimal_powers[18 - n];
    const std::uint64_t top = (std::uint64_t{1} << 61) - 1;
    const std::uint64_t edges[] = {0, 1, d - 1, d, d + 1, top, top - top % d, top - top % d - 1};
    for (const std::uint64_t i : edges) ASSERT_EQ(detail::drop_places(i, n), i / d) << i << " n " << n;
    for (int c = 0; c < 100000; ++c) {
      const std::uint64_t multiple = (random_() >> 3) / d * d;
      const std::uint64_t i = multiple - (multiple != 0 ? below(2) : 0);  // or one below
      ASSERT_EQ(detail::drop_places(i, n), i / d) << i << " n " << n;
      const std::uint64_t j = random_() >> (3 + below(50));
      ASSERT_EQ(detail::drop_places(j, n), j / d) << j << " n " << n;
    }
  }
}

// The integer and the flags against make_digits' characters and flags, for
// every place count the fused path serves.
TEST_F(RealConvFused, DigitsIntegerMatchesMakeDigits) {
  const int cases = case_count();
  for (int c = 0; c < cases; ++c) {
    Extended y = near_pattern();
    if (chance(30)) y = ext(false, static_cast<std::uint16_t>(0x3FFF - 56 + below(60)), random_() | (1ull << 63));
    // Short significands: the product is exact and any fraction is the
    // integer rounding's alone.
    if (chance(20)) {
      const std::uint64_t shift = 16 + below(40);
      y.significand = (y.significand >> shift) << shift;
    }
    y.significand |= 1ull << 63;
    if (!detail::rounded_digits_domain(y)) continue;
    const auto n = static_cast<std::int32_t>(1 + below(detail::max_rounded_places));

    x87::initialise();
    char text[40];
    make_digits(y, n, text);
    const std::uint16_t want_status = x87::status_word();
    std::uint64_t want = 0;
    for (std::int32_t i = 0; i <= n; ++i) want = want * 10 + static_cast<std::uint64_t>(text[i] - '0');

    x87::initialise();
    const std::uint64_t got = detail::rounded_digits(y, n);
    ASSERT_EQ(got, want) << ::testing::PrintToString(y) << " n " << n;
    ASSERT_EQ(x87::status_word(), want_status) << ::testing::PrintToString(y) << " n " << n;
  }
}

// Whole texts, flags and faults, under the masked and the program's control
// word, in the program's setting and in every other.
TEST_F(RealConvFused, RenderMatchesTheStepwiseSequence) {
  const int cases = case_count();
  for (int c = 0; c < cases; ++c) {
    const Extended v = value();
    std::int32_t width = 2, decimals = 2;
    if (chance(60)) {
      width = static_cast<std::int32_t>(below(280)) - 10;
      decimals = chance(15) ? -1 - static_cast<std::int32_t>(below(3))
                            : static_cast<std::int32_t>(chance(80) ? below(20) : below(240));
    }
    // The program's word, all masked, and inexact unmasked too (a fault at
    // the first inexact step).
    const std::uint16_t controls[] = {test::program_control, test::masked_control,
                                      test::program_control & ~x87::flag_inexact};
    const std::uint16_t control = controls[below(3)];
    const Outcome got = run(render_real, v, width, decimals, control);
    const Outcome want = run(detail::render_real_stepwise, v, width, decimals, control);
    const auto context = [&] {
      return ::testing::PrintToString(v) + " width " + std::to_string(width) + " decimals " +
             std::to_string(decimals) + " control " + std::to_string(control);
    };
    ASSERT_EQ(got.text, want.text) << context();
    ASSERT_EQ(got.status, want.status) << context();
    ASSERT_EQ(got.fault, want.fault) << context();
  }
}

// The program's setting at the places where its texts turn (ties and carries
// at the second decimal, the last values whose digits stay within 17).
TEST_F(RealConvFused, ProgramSettingAtTheTurningPoints) {
  const double values[] = {9.995, 9.994999999999999, 99.995, 0.005, 0.015, 1e15 - 0.005,
                           999999999999999.9, 1e15, 9999999999999.995, 12345.675, 0.0049999999999};
  for (const double d : values) {
    for (const bool negative : {false, true}) {
      const Extended v = x87::load_double(negative ? -d : d);
      EXPECT_EQ(run(render_real, v, 2, 2, test::program_control).text,
                run(detail::render_real_stepwise, v, 2, 2, test::program_control).text)
          << d;
    }
  }
}

}  // namespace
}  // namespace heron::realconv
