// Every operation of the software unit against the hardware x87 of this
// machine, over random operands weighted towards the hard cases (operands.h),
// under the all-masked control word and, for a quarter of the cases, under
// the program's word or random masks. Compared: the 80 result bits (for a
// NaN, the hardware's NaN bits), all six exception flags, and for an
// unmasked exception that the hook is called with the right code and no
// result is delivered.
//
// HERON_X87_CASES sets the number of cases per operation (default 250000),
// HERON_X87_SEED the random seed.
#include <bit>
#include <cstdio>
#include <functional>
#include <optional>

#include "hardware.h"
#include "operands.h"
#include "support.h"

#if HERON_X87_HARDWARE

namespace heron::x87::testing {
namespace {

namespace hw = heron::x87::hardware;

std::uint64_t case_count() {
  return env_count("HERON_X87_CASES", 250000);
}
std::uint64_t seed() {
  return env_count("HERON_X87_SEED", 0x5EED0087);
}

// What one execution gave: a fault with its most urgent flag, or a result and flags.
struct Outcome {
  bool faulted = false;
  std::uint16_t code = 0;
  std::uint64_t low = 0;   // result bits
  std::uint16_t high = 0;  // sign and exponent of an extended result
  std::uint16_t flags = 0;

  bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
  if (o.faulted) return "fault on flag " + hex16(o.code);
  return "result " + hex16(o.high) + ":" + hex(o.low) + " flags " + hex16(o.flags);
}

// The flag the hardware reports when several unmasked ones come together:
// the exceptions found before computing (invalid, zero divide, denormal)
// stop the operation; overflow and underflow come with their inexact.
std::uint16_t most_urgent(std::uint16_t unmasked) {
  for (const std::uint16_t flag : {flag_invalid, flag_zero_divide, flag_denormal, flag_overflow,
                                   flag_underflow}) {
    if (unmasked & flag) return flag;
  }
  return unmasked & flag_inexact;
}

// The hardware's outcome: a fault when any raised flag is unmasked.
Outcome hardware_outcome(std::uint16_t control, std::uint16_t flags, std::uint64_t low,
                         std::uint16_t high) {
  const std::uint16_t unmasked = flags & ~control & all_flags;
  if (unmasked) return {true, most_urgent(unmasked), 0, 0, 0};
  return {false, 0, low, high, flags};
}

// The software unit's outcome for one operation under `control`.
template <class Op>
Outcome software_outcome(std::uint16_t control, Op op) {
  initialise();
  load_control_word(control);
  Outcome o;
  try {
    op(o);
  } catch (const Fault& f) {
    return {true, most_urgent(f.flags), 0, 0, 0};
  }
  o.flags = status_word();
  return o;
}

class X87Differential : public UnitTest {
 protected:
  // Runs `count` cases; `one` returns {hardware, software, text of inputs}.
  template <class Case>
  void run(Case one) {
    const std::uint64_t n = case_count();
    Operands r(seed());
    int failures = 0;
    // How often each flag and each fault came up: evidence that the operands
    // reach the hard cases.
    std::uint64_t flag_counts[6] = {}, faults = 0;
    for (std::uint64_t i = 0; i < n && failures < 10; ++i) {
      const std::uint16_t control = r.control();
      auto [expected, actual, inputs] = one(r, control);
      faults += expected.faulted;
      for (int f = 0; f < 6; ++f) flag_counts[f] += (expected.flags >> f) & 1;
      if (expected != actual) {
        ++failures;
        ADD_FAILURE() << "case " << i << " control " << hex16(control) << " inputs " << inputs
                      << "\n  hardware " << describe(expected) << "\n  software "
                      << describe(actual);
      }
    }
    std::printf(
        "%llu cases (seed %llu): invalid %llu, denormal %llu, zero divide %llu, "
        "overflow %llu, underflow %llu, inexact %llu, faults %llu\n",
        static_cast<unsigned long long>(n), static_cast<unsigned long long>(seed()),
        static_cast<unsigned long long>(flag_counts[0]),
        static_cast<unsigned long long>(flag_counts[1]),
        static_cast<unsigned long long>(flag_counts[2]),
        static_cast<unsigned long long>(flag_counts[3]),
        static_cast<unsigned long long>(flag_counts[4]),
        static_cast<unsigned long long>(flag_counts[5]), static_cast<unsigned long long>(faults));
  }
};

struct Triple {
  Outcome expected, actual;
  std::string inputs;
};

template <class HwOp, class SwOp>
Triple binary(Extended a, Extended b, std::uint16_t control, HwOp hw_op, SwOp sw_op) {
  const hw::Result h = hw_op(a, b, control);
  const Outcome expected =
      hardware_outcome(control, h.flags, h.value.significand, h.value.sign_exponent);
  const Outcome actual = software_outcome(control, [&](Outcome& o) {
    const Extended v = sw_op(a, b);
    o.low = v.significand;
    o.high = v.sign_exponent;
  });
  return {expected, actual, hex(a) + " " + hex(b)};
}

template <class HwOp, class SwOp>
Triple unary(Extended a, std::uint16_t control, HwOp hw_op, SwOp sw_op) {
  const hw::Result h = hw_op(a, control);
  const Outcome expected =
      hardware_outcome(control, h.flags, h.value.significand, h.value.sign_exponent);
  const Outcome actual = software_outcome(control, [&](Outcome& o) {
    const Extended v = sw_op(a);
    o.low = v.significand;
    o.high = v.sign_exponent;
  });
  return {expected, actual, hex(a)};
}

TEST_F(X87Differential, Add) {
  run([](Operands& r, std::uint16_t cw) {
    auto [a, b] = r.add_pair();
    return binary(a, b, cw, hw::add, x87::add);
  });
}

TEST_F(X87Differential, Subtract) {
  run([](Operands& r, std::uint16_t cw) {
    auto [a, b] = r.add_pair();
    return binary(a, b, cw, hw::subtract, x87::subtract);
  });
}

TEST_F(X87Differential, Multiply) {
  run([](Operands& r, std::uint16_t cw) {
    auto [a, b] = r.multiply_pair();
    if (r.coin()) std::swap(a, b);
    return binary(a, b, cw, hw::multiply, x87::multiply);
  });
}

TEST_F(X87Differential, Divide) {
  run([](Operands& r, std::uint16_t cw) {
    auto [a, b] = r.divide_pair();
    if (r.chance(10)) std::swap(a, b);
    return binary(a, b, cw, hw::divide, x87::divide);
  });
}

// Divisors with the significand of a power of five, 5^1 to 5^28 (that of a
// power of ten, which the decimal conversions divide by; their low bits are
// zeros): the divide pairs' exponents, with some dividends exact multiples.
TEST_F(X87Differential, DivideByPowersOfFive) {
  run([](Operands& r, std::uint16_t cw) {
    auto [a, b] = r.divide_pair();
    std::uint64_t p = 5;
    for (std::uint32_t k = r.below(28); k > 0; --k) p *= 5;
    const std::uint16_t eb = b.exponent_field();
    if (eb != 0 && eb != Extended::exponent_max)
      b = Extended::from_fields(b.sign(), eb, p << std::countl_zero(p));
    const std::uint16_t ea = a.exponent_field();
    if (r.chance(20) && ea != 0 && ea != Extended::exponent_max && p < (1ull << 63)) {
      // q p < 2^64, q of 1 to 64 - (bits of p) bits.
      const int room = std::countl_zero(p);
      const std::uint64_t q = r.bits() >> (64 - room) >> r.below(room);
      const std::uint64_t m = (q | 1) * p;
      a = Extended::from_fields(a.sign(), ea, m << std::countl_zero(m));
    }
    return binary(a, b, cw, hw::divide, x87::divide);
  });
}

TEST_F(X87Differential, SquareRoot) {
  run([](Operands& r, std::uint16_t cw) {
    return unary(r.square_root_operand(), cw, hw::square_root, x87::square_root);
  });
}

TEST_F(X87Differential, RoundToInteger) {
  run([](Operands& r, std::uint16_t cw) {
    return unary(r.integer_rounding_operand(), cw, hw::round_to_integer, x87::round_to_integer);
  });
}

TEST_F(X87Differential, NegateAndAbsolute) {
  run([](Operands& r, std::uint16_t cw) {
    const Extended a = r.any();
    return r.coin() ? unary(a, cw, hw::negate, x87::negate)
                    : unary(a, cw, hw::absolute, x87::absolute);
  });
}

TEST_F(X87Differential, Compare) {
  run([](Operands& r, std::uint16_t cw) {
    auto [first, second] = r.compare_pair();
    const bool swap = r.coin();
    const Extended a = swap ? second : first, b = swap ? first : second;
    const auto h = hw::compare(a, b, cw);
    const Outcome expected = hardware_outcome(cw, h.flags, static_cast<std::uint64_t>(h.value), 0);
    const Outcome actual = software_outcome(
        cw, [&](Outcome& o) { o.low = static_cast<std::uint64_t>(x87::compare(a, b)); });
    return Triple{expected, actual, hex(a) + " " + hex(b)};
  });
}

TEST_F(X87Differential, LoadDouble) {
  run([](Operands& r, std::uint16_t cw) {
    const std::uint64_t bits = r.double_bits();
    const hw::Result h = hw::load_double_bits(bits, cw);
    const Outcome expected =
        hardware_outcome(cw, h.flags, h.value.significand, h.value.sign_exponent);
    const Outcome actual = software_outcome(cw, [&](Outcome& o) {
      const Extended v = x87::load_double_bits(bits);
      o.low = v.significand;
      o.high = v.sign_exponent;
    });
    return Triple{expected, actual, hex(bits)};
  });
}

TEST_F(X87Differential, LoadIntegers) {
  run([](Operands& r, std::uint16_t cw) {
    const bool wide = r.coin();
    const std::int64_t i = wide ? r.int64() : r.int32();
    const hw::Result h =
        wide ? hw::load_int64(i, cw) : hw::load_int32(static_cast<std::int32_t>(i), cw);
    const Outcome expected =
        hardware_outcome(cw, h.flags, h.value.significand, h.value.sign_exponent);
    const Outcome actual = software_outcome(cw, [&](Outcome& o) {
      const Extended v = wide ? x87::load_int64(i) : x87::load_int32(static_cast<std::int32_t>(i));
      o.low = v.significand;
      o.high = v.sign_exponent;
    });
    return Triple{expected, actual, (wide ? "int64 " : "int32 ") + std::to_string(i)};
  });
}

TEST_F(X87Differential, StoreDouble) {
  run([](Operands& r, std::uint16_t cw) {
    const Extended a = r.double_store_operand();
    const auto h = hw::store_double(a, cw);
    const Outcome expected = hardware_outcome(cw, h.flags, h.value, 0);
    const Outcome actual = software_outcome(cw, [&](Outcome& o) {
      o.low = x87::store_double_bits(a);
    });
    return Triple{expected, actual, hex(a)};
  });
}

TEST_F(X87Differential, StoreInt64) {
  run([](Operands& r, std::uint16_t cw) {
    const Extended a = r.integer_rounding_operand();
    const auto h = hw::store_int64(a, cw);
    const Outcome expected = hardware_outcome(cw, h.flags, static_cast<std::uint64_t>(h.value), 0);
    const Outcome actual = software_outcome(
        cw, [&](Outcome& o) { o.low = static_cast<std::uint64_t>(x87::store_int64(a)); });
    return Triple{expected, actual, hex(a)};
  });
}

}  // namespace
}  // namespace heron::x87::testing

#else

TEST(X87Differential, NoHardwareUnit) {
  GTEST_SKIP() << "no hardware x87 unit to compare with (none here, or an emulated one)";
}

#endif
