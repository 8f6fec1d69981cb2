// A Chain against the unit's own steps: random programs of loads, the five
// operations and double stores run both ways from the same state. When the
// chain says it completed, the steps must give the same bits, the same status
// word and no fault; when it did not, it must have raised nothing. The values
// are drawn so that both outcomes are common: moderate doubles, equal and
// nearly equal ones (x - x), squarings that run out of range, stores of values
// beyond the double range, zeros, denormals, infinities and NaNs.
#include "x87/chain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "support.h"

namespace heron::x87::testing {
namespace {

enum class Op : std::uint8_t {
  load,
  add,
  subtract,
  multiply,
  divide,
  square_root,
  store_load,
  half
};

struct Step {
  Op op;
  std::uint8_t to, a, b;
  std::uint64_t bits;  // a load's double
};

constexpr int registers = 4;

struct Program {
  std::uint16_t control;
  bool inexact_set;  // the sticky inexact flag before it runs
  std::vector<Step> steps;
};

class ProgramMaker {
 public:
  explicit ProgramMaker(std::uint64_t seed) : rng_(seed) {}

  Program make() {
    Program p;
    // Inexact masked, as a chain needs; the rest the program's word or random.
    p.control = below(2) ? 0x1332 : static_cast<std::uint16_t>(0x1360 | below(0x20));
    p.inexact_set = below(2) != 0;
    for (std::uint8_t r = 0; r < registers; ++r)
      p.steps.push_back({Op::load, r, 0, 0, double_bits()});
    const std::uint32_t length = 1 + below(14);
    for (std::uint32_t i = 0; i < length; ++i) {
      Step s{static_cast<Op>(below(8)), reg(), reg(), reg(), 0};
      if (s.op == Op::load) s.bits = double_bits();
      p.steps.push_back(s);
    }
    return p;
  }

 private:
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
  std::uint8_t reg() { return static_cast<std::uint8_t>(below(registers)); }

  std::uint64_t double_bits() {
    const std::uint64_t sign = static_cast<std::uint64_t>(below(4) == 0) << 63;
    const std::uint64_t fraction = below(4) == 0 ? (rng_() & 0xFFFFFull) << 32 : rng_() >> 12;
    std::uint64_t e;
    switch (below(12)) {
      case 0:
        return sign;  // zero
      case 1:
        return sign | (rng_() >> 12);  // denormal
      case 2:
        return sign | 0x7FF0000000000000ull | (below(3) ? rng_() >> 13 : 0);  // NaN, inf
      case 3:
        e = 2046 - below(40);
        break;  // near the top
      case 4:
        e = 1 + below(40);
        break;  // near the bottom
      case 5:
        return last_ ^ (below(2) ? 0 : 1 + below(4));  // equal, nearly
      default:
        e = 1023 - 30 + below(60);  // moderate
    }
    last_ = sign | (e << 52) | fraction;
    return last_;
  }

  std::mt19937_64 rng_;
  std::uint64_t last_ = 0x3FF0000000000000ull;
};

struct ChainOutcome {
  std::array<std::uint64_t, registers> doubles{};
  std::uint16_t status = 0;
  std::optional<std::uint16_t> fault;
};

// The program on `unit` (a Chain or Steps): every register ends stored as a double.
template <class Unit, class Value>
std::array<std::uint64_t, registers> run(Unit& unit, const Program& p) {
  std::array<Value, registers> r{};
  auto bits_of = [](double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
  };
  auto double_of = [](std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
  };
  for (const Step& s : p.steps) {
    switch (s.op) {
      case Op::load:
        r[s.to] = unit.load_double(double_of(s.bits));
        break;
      case Op::add:
        r[s.to] = unit.add(r[s.a], r[s.b]);
        break;
      case Op::subtract:
        r[s.to] = unit.subtract(r[s.a], r[s.b]);
        break;
      case Op::multiply:
        r[s.to] = unit.multiply(r[s.a], r[s.b]);
        break;
      case Op::divide:
        r[s.to] = unit.divide(r[s.a], r[s.b]);
        break;
      case Op::square_root:
        r[s.to] = unit.square_root(r[s.a]);
        break;
      case Op::store_load:
        r[s.to] = unit.load_double(unit.store_double(r[s.a]));
        break;
      case Op::half:
        r[s.to] = unit.divide(r[s.a], unit.load_int32(2));
        break;
    }
  }
  std::array<std::uint64_t, registers> out{};
  for (int i = 0; i < registers; ++i) out[i] = bits_of(unit.store_double(r[i]));
  return out;
}

// A fresh unit under the program's control word, with inexact already set
// when the program says so (raised by 1/3 while everything is masked).
void start(const Program& p) {
  initialise();
  load_control_word(static_cast<std::uint16_t>(p.control | all_flags));
  if (p.inexact_set) (void)divide(load_int32(1), load_int32(3));
  load_control_word(p.control);
}

class X87Chain : public UnitTest {};

TEST_F(X87Chain, CompletesExactlyWhereTheStepsStayOnTheirNormalPath) {
  ProgramMaker maker(env_count("HERON_X87_SEED", 2024));
  const std::uint64_t cases = env_count("HERON_X87_CHAIN_CASES", 300000);
  std::uint64_t completed = 0;
  for (std::uint64_t n = 0; n < cases; ++n) {
    const Program p = maker.make();

    start(p);
    ChainOutcome chained;
    const std::uint16_t before = status_word();
    Chain chain;
    ASSERT_TRUE(Chain::applies());
    chained.doubles = run<Chain, Chain::Value>(chain, p);
    const bool complete = chain.complete();
    chained.status = status_word();

    start(p);
    ChainOutcome stepped;
    Steps steps;
    try {
      stepped.doubles = run<Steps, Extended>(steps, p);
    } catch (const Fault& f) {
      stepped.fault = f.flags;
    }
    stepped.status = status_word();

    if (complete) {
      ++completed;
      ASSERT_FALSE(stepped.fault.has_value()) << "case " << n;
      for (int i = 0; i < registers; ++i)
        ASSERT_EQ(hex(chained.doubles[i]), hex(stepped.doubles[i]))
            << "case " << n << " register " << i;
      ASSERT_EQ(hex16(chained.status), hex16(stepped.status)) << "case " << n;
    } else {
      ASSERT_EQ(hex16(chained.status), hex16(before))
          << "case " << n << ": raised before completing";
    }
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(completed, cases / 10);
  EXPECT_LT(completed, cases - cases / 10);
}

// The unit's steps, noting the state at the first root of a negative
// number: its operand and the status word just before it.
struct RootNotingSteps : Steps {
  std::optional<Extended> operand;
  std::uint16_t status_before = 0;
  Extended square_root(Extended a) {
    if (!operand && a.sign() && classify_normal(a)) {
      operand = a;
      status_before = status_word();
    }
    return Steps::square_root(a);
  }
  static bool classify_normal(Extended a) { return detail::is_normal(a); }
};

// A chain that did not complete hands over at a root of a negative number
// only where the steps meet that root too, every step before it on the
// normal path: the same operand, and the status word the steps had then.
TEST_F(X87Chain, HandsOverAtTheFirstRootOfANegativeNumber) {
  ProgramMaker maker(env_count("HERON_X87_SEED", 2024) + 1);
  const std::uint64_t cases = env_count("HERON_X87_CHAIN_CASES", 300000);
  std::uint64_t handed_over = 0;
  for (std::uint64_t n = 0; n < cases; ++n) {
    const Program p = maker.make();

    start(p);
    Chain chain;
    (void)run<Chain, Chain::Value>(chain, p);
    if (chain.complete()) continue;
    Extended operand{};
    if (!chain.hand_over_at_negative_root(operand)) continue;
    ++handed_over;
    const std::uint16_t status = status_word();

    start(p);
    RootNotingSteps steps;
    try {
      (void)run<RootNotingSteps, Extended>(steps, p);
    } catch (const Fault&) {
      // A fault at or after the root; one before it would leave no operand.
    }
    ASSERT_TRUE(steps.operand.has_value()) << "case " << n;
    ASSERT_EQ(hex(*steps.operand), hex(operand)) << "case " << n;
    ASSERT_EQ(hex16(steps.status_before), hex16(status)) << "case " << n;
  }
  EXPECT_GT(handed_over, cases / 50);
}

// The range edges, which random programs seldom reach: a chain's rounding
// step and its double store on values built directly, with exponents at and
// around the ends of the extended and the double range and significands that
// round up into the next binade. Where the chain stays on its path, the
// unit's round_pack and store give the same bits and only inexact.
TEST_F(X87Chain, RoundingAndStoreAtTheRangeEdges) {
  std::mt19937_64 rng(env_count("HERON_X87_SEED", 2024));
  const std::int32_t edges[] = {-1,
                                0,
                                1,
                                2,
                                3,
                                0x7FFC,
                                0x7FFD,
                                0x7FFE,
                                0x7FFF,
                                0x8000,
                                16383 - 1023 - 1,
                                16383 - 1023,
                                16383 - 1023 + 1,
                                16383 + 1023 - 1,
                                16383 + 1023,
                                16383 + 1024,
                                16383 + 1025};
  const std::uint64_t cases = env_count("HERON_X87_CHAIN_CASES", 300000);
  std::uint64_t stayed = 0;
  for (std::uint64_t n = 0; n < cases; ++n) {
    const bool sign = rng() & 1;
    const std::int32_t exponent = edges[rng() % std::size(edges)];
    // All ones in the top bits, so that rounding up carries, or random.
    std::uint64_t significand = detail::integer_bit | (rng() % 2 ? ~0ull >> (rng() % 12) : rng());
    const std::uint64_t extra = rng() % 3 == 0 ? 0 : rng() % 2 ? detail::integer_bit : rng();

    initialise();
    load_control_word(0x137F);  // all masked: the slow paths raise overflow and underflow
    detail::Noted noted;
    const ChainValue v = noted(sign, exponent, significand, extra);
    const std::uint16_t raised = status_word();
    const Extended expected = detail::round_pack(sign, exponent, significand, extra);
    if (!noted.left) {
      ++stayed;
      ASSERT_EQ(raised, 0);
      ASSERT_EQ(
          hex(Extended::from_fields(v.sign, static_cast<std::uint16_t>(v.exponent), v.significand)),
          hex(expected))
          << exponent;
      ASSERT_EQ(status_word() & ~flag_inexact, 0) << exponent;
    }

    // The double store of the same fields (a value already rounded: the
    // store's own rounding is the point here).
    initialise();
    load_control_word(0x137F);
    Chain chain;
    const ChainValue w{sign, exponent, significand};
    const std::uint64_t bits = chain.store_double_bits(w);
    const bool complete = chain.complete();
    const std::uint16_t chain_status = status_word();
    if (complete) {
      initialise();
      load_control_word(0x137F);
      const std::uint64_t unit_bits = store_double_bits(
          Extended::from_fields(sign, static_cast<std::uint16_t>(exponent), significand));
      ASSERT_EQ(hex(bits), hex(unit_bits)) << exponent;
      ASSERT_EQ(hex16(chain_status), hex16(status_word())) << exponent;
    }
  }
  EXPECT_GT(stayed, cases / 10);
}

}  // namespace
}  // namespace heron::x87::testing
