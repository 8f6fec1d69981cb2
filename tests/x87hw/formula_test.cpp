// The formula on the hardware unit against the software unit's chain and
// steps, which it replaces: random and edge sides, under the program's word
// and the all-masked one, with the sticky inexact flag set or not before,
// and the hardware's control word the caller's own. Where the hardware
// answers: the same p and s bits and the same status word, and the software
// would not have faulted. Where it refuses: nothing written, nothing raised.
// HERON_X87HW_CASES sets the number of random cases of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "control_words.h"
#include "long_double.h"
#include "x87/chain.h"
#include "x87hw/x87hw.h"

namespace heron::x87hw {
namespace {

struct Fault {};
[[noreturn]] void throwing_hook(void*, std::uint16_t) {
  throw Fault{};
}

std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}
double from_bits(std::uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

std::string show(double a, double b, double c) {
  char text[96];
  std::snprintf(text, sizeof text, "sides %a %a %a", a, b, c);
  return text;
}

// The program's formula, operation for operation.
template <class Unit>
void formula(Unit& unit, Variables& v) {
  auto sum = unit.add(unit.load_double(v.a), unit.load_double(v.b));
  sum = unit.add(sum, unit.load_double(v.c));
  v.p = unit.store_double(unit.divide(sum, unit.load_int32(2)));
  const auto pe = unit.load_double(v.p);
  auto t = unit.multiply(unit.subtract(pe, unit.load_double(v.a)), pe);
  t = unit.multiply(t, unit.subtract(pe, unit.load_double(v.b)));
  t = unit.multiply(t, unit.subtract(pe, unit.load_double(v.c)));
  v.s = unit.store_double(unit.square_root(t));
}

struct State {
  std::uint16_t control;  // the software unit's
  bool inexact_before;
  std::uint16_t hardware_control;  // the caller's word on the hardware unit
};

void start(const State& st) {
  x87::initialise();
  x87::set_fault_hook(throwing_hook);
  x87::load_control_word(st.control);
  if (st.inexact_before) {
    // 1/3 raises inexact alone, masked under both words.
    (void)x87::divide(x87::load_int32(1), x87::load_int32(3));
  }
}

struct HardwareWords {
  std::uint16_t control, flags;
};
// FWAIT first: a flag left pending under the caller's word faults here.
HardwareWords hardware_words() {
#if HERON_X87_HARDWARE
  std::uint16_t control, status;
  asm volatile("fwait\n\tfnstcw %0\n\tfnstsw %1" : "=m"(control), "=m"(status));
  return {control, static_cast<std::uint16_t>(status & x87::all_flags)};
#else
  return {0, 0};
#endif
}
// With the flags cleared first: a word unmasking a flag already set would
// fault at the next instruction.
void load_hardware_control(std::uint16_t word) {
#if HERON_X87_HARDWARE
  asm volatile("fnclex");
  test::load_hardware_control(word);
#else
  (void)word;
#endif
}

struct Tally {
  std::uint64_t answered = 0, refused = 0;
  std::uint64_t negative_roots = 0;  // refused, with the root's operand handed over
};

// One case both ways; false after the first failure, which it reports.
bool same_both_ways(double a, double b, double c, const State& st, Tally& tally) {
  // The software chain, then the steps, as the program runs them.
  start(st);
  Variables soft{a, b, c, 0, 0};
  bool faulted = false;
  // The operand the chain hands over at a root of a negative number, or zero.
  x87::Extended soft_root{};
  try {
    x87::Chain chain;
    formula(chain, soft);
    if (!chain.complete()) {
      if (!chain.hand_over_at_negative_root(soft_root)) soft_root = x87::Extended{};
      x87::Steps steps;
      formula(steps, soft);
    }
  } catch (const Fault&) {
    faulted = true;
  }
  const std::uint16_t soft_status = x87::status_word();

  start(st);
  const std::uint16_t before = x87::status_word();
  // A pattern no answer has; quiet, so that it passes unchanged where
  // doubles travel through x87 registers (32-bit x86).
  const double unset = from_bits(0x7FF800000000ABCDull);
  Variables hard{a, b, c, unset, unset};
  // There (32-bit x86) copying a denormal side through a register raises the
  // hardware's denormal flag: the copy is made before the flags are cleared.
#if HERON_X87_HARDWARE
  asm volatile("" : "+m"(hard));
#endif
  load_hardware_control(st.hardware_control);
  x87::Extended hard_root{};
  const Answer answer = detail::run_on_hardware(hard, hard_root);
  const bool answered = answer == Answer::answered;
  const HardwareWords after = hardware_words();
  load_hardware_control(test::masked_control);

  // The caller's word back, and no flag but inexact raised on the hardware
  // (seen only where the tests may use the hardware unit: not under an
  // emulator, where the product may still pass its self-test).
#if HERON_X87_HARDWARE
  EXPECT_EQ(after.control, st.hardware_control) << show(a, b, c);
  EXPECT_EQ(after.flags & ~x87::flag_inexact, 0) << show(a, b, c);
#else
  (void)after;
#endif
  if (!answered) {
    ++tally.refused;
    EXPECT_EQ(x87::status_word(), before) << show(a, b, c);
    if (answer == Answer::negative_root) {
      // Sides that make no triangle: p and the root's operand are the
      // software unit's, whose root then faults (or, invalid masked, gives
      // its NaN).
      ++tally.negative_roots;
      EXPECT_TRUE(hard_root.sign()) << show(a, b, c);
      EXPECT_EQ(hard_root, soft_root) << show(a, b, c);
      EXPECT_EQ(bits(hard.p), bits(soft.p)) << show(a, b, c);
    } else {
      EXPECT_EQ(hard_root, x87::Extended{}) << show(a, b, c);
      EXPECT_EQ(bits(hard.p), bits(unset)) << show(a, b, c);
    }
    EXPECT_EQ(bits(hard.s), bits(unset)) << show(a, b, c);
  } else {
    ++tally.answered;
    EXPECT_FALSE(faulted) << show(a, b, c);
    EXPECT_EQ(bits(hard.p), bits(soft.p)) << show(a, b, c);
    EXPECT_EQ(bits(hard.s), bits(soft.s)) << show(a, b, c);
    EXPECT_EQ(x87::status_word(), soft_status) << show(a, b, c);
  }
  x87::initialise();
  x87::set_fault_hook(nullptr);
  return !::testing::Test::HasFailure();
}

std::uint64_t case_count() {
  const char* text = std::getenv("HERON_X87HW_CASES");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : 200000;
}

class HardwareFormula : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!self_test_passed()) GTEST_SKIP() << "the hardware x87 unit is not used on this machine";
  }

  State state() {
    static constexpr std::uint16_t controls[] = {test::program_control, test::masked_control};
    // The caller's hardware word: ours, 53-bit precision (another system's
    // default), rounding up, the program's own exceptions unmasked, and
    // inexact unmasked (refused: the flag left behind would fault).
    static constexpr std::uint16_t hardware[] = {0x037F, 0x027F, 0x0B7F, 0x1372, 0x035F};
    return {controls[rng_() % 2], rng_() % 2 == 0, hardware[rng_() % 5]};
  }

  // A double with its exponent field in [lo, hi], any fraction.
  double with_exponent(int lo, int hi) {
    const std::uint64_t e = lo + rng_() % static_cast<std::uint64_t>(hi - lo + 1);
    return from_bits((e << 52) | (rng_() >> 12));
  }
  double unit_real() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }

  std::mt19937_64 rng_{20261216};
};

// Triangles of every scale inside and around the sides taken (2^-300 to
// 2^301), isosceles and thin ones, where the hardware should answer almost
// always.
TEST_F(HardwareFormula, RandomTrianglesMatchTheSoftwareUnit) {
  Tally tally;
  for (std::uint64_t i = 0; i < case_count(); ++i) {
    const int e = 1023 - 310 + static_cast<int>(rng_() % 621);
    const double a = with_exponent(e, e + static_cast<int>(rng_() % 3));
    const double b = rng_() % 8 == 0 ? a : with_exponent(e, e + 1);
    double c;
    switch (rng_() % 4) {
      case 0:  // near degenerate: c about a + b or |a - b|
        c = (rng_() % 2 ? a + b : std::fabs(a - b)) * (1 + (unit_real() - 0.5) * 0x1p-40);
        break;
      case 1:  // a few units from a + b
        c = from_bits(bits(a + b) - rng_() % 4);
        break;
      default:
        c = std::fabs(a - b) + unit_real() * (a + b - std::fabs(a - b));
    }
    if (!same_both_ways(a, b, c, state(), tally)) return;
  }
  // Most of them are answered, or the hardware path is not tested at all;
  // the near-degenerate ones include sides that make no triangle.
  EXPECT_GT(tally.answered, case_count() / 2);
  EXPECT_GT(tally.negative_roots, 0u);
  std::printf("answered %llu, refused %llu (negative roots %llu)\n",
              static_cast<unsigned long long>(tally.answered),
              static_cast<unsigned long long>(tally.refused),
              static_cast<unsigned long long>(tally.negative_roots));
}

// Any doubles: every sign and exponent, zeros, denormals, infinities, NaNs,
// b = -a, integers (whose formula is often exact).
TEST_F(HardwareFormula, AnySidesMatchTheSoftwareUnitOrAreRefused) {
  static constexpr std::uint64_t specials[] = {
      0, 1ull << 63, 1, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull, 0x7FEFFFFFFFFFFFFFull,
      0x7FF0000000000000ull, 0x7FF8000000000000ull, 0x7FF0000000000001ull};
  Tally tally;
  auto side = [&]() -> double {
    switch (rng_() % 8) {
      case 0:
        return from_bits(specials[rng_() % std::size(specials)]);
      case 1:
        return from_bits(rng_());
      case 2:
        return static_cast<double>(rng_() % 40);
      case 3:  // the edges of the sides taken
        return with_exponent(1023 - 301, 1023 - 299) * (rng_() % 2 ? 1 : 0x1p300 * 0x1p301);
      default:
        return with_exponent(1023 - 40, 1023 + 40) * (rng_() % 16 == 0 ? -1 : 1);
    }
  };
  for (std::uint64_t i = 0; i < case_count(); ++i) {
    const double a = side(), b = rng_() % 16 == 0 ? -a : side(), c = side();
    if (!same_both_ways(a, b, c, state(), tally)) return;
  }
  EXPECT_GT(tally.answered, 0u);
  EXPECT_GT(tally.refused, 0u);
}

// Cases picked by hand: where extended precision shows, where the formula is
// exact, and the ends of the sides taken.
TEST_F(HardwareFormula, HardCases) {
  struct Case {
    double a, b, c;
    bool answered;
  };
  const Case cases[] = {
      {3, 4, 5, false},  // exact: refused
      {0x1.0000000000001p+0, 0x1.0000000000001p+0, 0x1.ffffp-53, true},  // double rounding
      {0x1.cadfa7ad52e53p+5, 0x1.e40d1a9d75274p+5, 0x1.7674fb6ad380dp+6, true},
      {0x1p-300, 0x1p-300, 0x1.8p-300, true},
      {0x1.fffffffffffffp+300, 0x1.fffffffffffffp+300, 0x1p300, true},
      {0x1.fffffffffffffp-301, 1, 1, false},
      {0x1p+301, 0x1p+301, 0x1p301, false},
      {1, 1, 2, false},  // p - c zero
  };
  Tally tally;
  for (const Case& k : cases) {
    const State st{test::program_control, false, 0x037F};
    start(st);
    Variables v{k.a, k.b, k.c, 0, 0};
    x87::Extended root;
    EXPECT_EQ(detail::run_on_hardware(v, root) == Answer::answered, k.answered)
        << show(k.a, k.b, k.c);
    x87::initialise();
    if (!same_both_ways(k.a, k.b, k.c, st, tally)) return;
  }
}

TEST(HardwareFormulaSwitch, SoftwareOnlyRefusesEverything) {
  x87::initialise();
  Variables v{0x1.cadfa7ad52e53p+5, 0x1.e40d1a9d75274p+5, 0x1.7674fb6ad380dp+6, 0, 0};
  use_software_only(true);
  EXPECT_FALSE(in_use());
  x87::Extended root;
  EXPECT_EQ(run_formula(v, root), Answer::refused);
  use_software_only(false);
  EXPECT_EQ(run_formula(v, root) == Answer::answered, self_test_passed());
  x87::initialise();
}

#if HERON_X87_HARDWARE
// On an x86 machine (not an emulator) the hardware passes its own test, so
// the tests above run; a self-test that failed here would quietly leave the
// program on the software unit.
TEST(HardwareFormulaSelfTest, PassesOnThisMachine) {
  EXPECT_TRUE(self_test_passed());
}
#endif

}  // namespace
}  // namespace heron::x87hw
