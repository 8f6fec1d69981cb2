// The unit's control and status words and its fault path: an unmasked
// exception calls the hook with the unmasked flags and the operation
// delivers nothing; a masked one only sets its flag.
#include <cstring>
#include <functional>
#include <optional>

#include "control_words.h"
#include "support.h"
#include "values.h"

namespace heron::x87::testing {
namespace {

using test::program_control;

class X87Fault : public UnitTest {
 protected:
  // Runs `op` and returns the flags its fault handed the hook, or nothing if
  // it completed; `delivered` tells whether a result came back.
  template <class Op>
  std::optional<std::uint16_t> fault_of(Op op) {
    delivered = false;
    try {
      op();
      delivered = true;
    } catch (const Fault& f) {
      return f.flags;
    }
    return std::nullopt;
  }
  bool delivered = false;
};

TEST_F(X87Fault, ProgramWordFaultsOnInvalidZeroDivideAndOverflow) {
  load_control_word(program_control);
  struct Case {
    const char* name;
    std::function<void()> op;
    std::uint16_t flag;  // the one unmasked flag raised: the inexact that may come along is masked
  };
  Extended sink;
  double dsink;
  const Case cases[] = {
      {"square root of a negative number", [&] { sink = square_root(minus_one); },
       flag_invalid},
      {"infinity minus infinity", [&] { sink = subtract(positive_infinity, positive_infinity); },
       flag_invalid},
      {"signalling NaN operand", [&] { sink = multiply(signalling_nan, one); },
       flag_invalid},
      {"NaN stored as an integer", [&] { (void)store_int64(quiet_nan); },
       flag_invalid},
      {"finite / 0", [&] { sink = divide(one, positive_zero); }, flag_zero_divide},
      {"product beyond the extended range", [&] { sink = multiply(largest, two); },
       flag_overflow},
      {"store beyond the double range", [&] { dsink = store_double(power_of_two(1024)); },
       flag_overflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_exceptions();
    sink = one;
    dsink = 1.0;
    EXPECT_EQ(fault_of(c.op), c.flag);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(hex(sink), hex(one)) << "no result is delivered";
    EXPECT_EQ(dsink, 1.0) << "no result is delivered";
    EXPECT_TRUE(status_word() & c.flag);
  }
}

TEST_F(X87Fault, ProgramWordKeepsUnderflowDenormalAndInexactSilent) {
  load_control_word(program_control);
  Extended r;
  EXPECT_EQ(fault_of([&] { r = multiply(smallest_normal, power_of_two(-10)); }), std::nullopt);
  EXPECT_EQ(hex(r), hex(ext(false, 0, 1ull << 53)));
  EXPECT_EQ(fault_of([&] { r = add(smallest_denormal, one); }), std::nullopt);
  EXPECT_EQ(fault_of([&] { r = divide(one, three); }), std::nullopt);
  double d;
  EXPECT_EQ(fault_of([&] { d = store_double(power_of_two(-1080)); }), std::nullopt);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(status_word(), flag_underflow | flag_denormal | flag_inexact);
}

TEST_F(X87Fault, EachUnmaskedExceptionReachesTheHook) {
  struct Case {
    const char* name;
    std::uint16_t unmasked;
    std::function<void()> op;
    std::uint16_t flags;  // what the hook receives
  };
  const Case cases[] = {
      {"denormal operand", flag_denormal, [] { (void)add(smallest_denormal, one); },
       flag_denormal},
      {"denormal double loaded", flag_denormal, [] { (void)load_double(4.9e-324); },
       flag_denormal},
      {"underflow, even when exact", flag_underflow, [] { (void)multiply(smallest_normal, half); },
       flag_underflow},
      {"underflow in the double store", flag_underflow,
       [] { (void)store_double(power_of_two(-1060)); }, flag_underflow},
      {"inexact", flag_inexact, [] { (void)divide(one, three); }, flag_inexact},
      {"overflow before its inexact", flag_overflow | flag_inexact,
       [] { (void)add(largest, largest); }, flag_overflow | flag_inexact},
      {"zero divide before a denormal operand", flag_zero_divide | flag_denormal,
       [] { (void)divide(smallest_denormal, positive_zero); }, flag_zero_divide},
      {"invalid before a denormal operand", flag_invalid | flag_denormal,
       [] { (void)compare(smallest_denormal, signalling_nan); }, flag_invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_control_word(static_cast<std::uint16_t>(power_on_control & ~c.unmasked));
    clear_exceptions();
    EXPECT_EQ(fault_of(c.op), c.flags);
    EXPECT_FALSE(delivered);
  }
}

// The unit skips recording a flag that is already set and masked; a control
// word or a clearing must end that, or a flag would go missing or a fault
// would not reach the hook.
TEST_F(X87Fault, ControlWordAndClearingEndTheSkippingOfSetFlags) {
  load_control_word(program_control);
  clear_exceptions();
  EXPECT_EQ(fault_of([] { (void)divide(one, three); }), std::nullopt);
  EXPECT_EQ(status_word(), flag_inexact);

  clear_exceptions();
  EXPECT_EQ(fault_of([] { (void)divide(one, three); }), std::nullopt);
  EXPECT_EQ(status_word(), flag_inexact) << "set again after clearing";

  // Still set, now unmasked: the next inexact operation faults.
  load_control_word(static_cast<std::uint16_t>(program_control & ~flag_inexact));
  EXPECT_EQ(fault_of([] { (void)divide(one, three); }), flag_inexact);
  EXPECT_EQ(fault_of([] { (void)store_double(ext(false, unit, ~0ull)); }), flag_inexact);

  // Masked again: silent, the flag kept.
  load_control_word(program_control);
  EXPECT_EQ(fault_of([] { (void)divide(one, three); }), std::nullopt);
  EXPECT_EQ(status_word(), flag_inexact);

  // initialise() clears the flags too.
  initialise();
  EXPECT_EQ(fault_of([] { (void)divide(one, three); }), std::nullopt);
  EXPECT_EQ(status_word(), flag_inexact);
}

TEST_F(X87Fault, MaskedExceptionsOnlySetStickyFlags) {
  EXPECT_EQ(control_word(), power_on_control);
  EXPECT_EQ(status_word(), 0);
  EXPECT_EQ(hex(divide(one, positive_zero)), hex(positive_infinity));
  EXPECT_EQ(hex(add(one, one)), hex(two));
  EXPECT_EQ(status_word(), flag_zero_divide) << "flags stay until cleared";
  clear_exceptions();
  EXPECT_EQ(status_word(), 0);
}

TEST_F(X87Fault, ControlWordReadsBackWithTheReservedBit) {
  load_control_word(program_control);
  EXPECT_EQ(control_word(), 0x1372);
  initialise();
  EXPECT_EQ(control_word(), power_on_control);
  EXPECT_EQ(fault_hook(), &throwing_hook) << "initialise keeps the hook";
}

// A death test runs the statement in a child process; where GoogleTest has
// none (WebAssembly), these skip, and the _IF_SUPPORTED forms only compile.
class X87FaultDeathTest : public X87Fault {
 protected:
  void SetUp() override {
#if !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "no death tests on this target: it starts no processes";
#endif
    X87Fault::SetUp();
  }
};

TEST_F(X87FaultDeathTest, OtherPrecisionOrRoundingIsRefused) {
  EXPECT_DEATH_IF_SUPPORTED(load_control_word(0x127F), "refused");  // 53-bit precision
  EXPECT_DEATH_IF_SUPPORTED(load_control_word(0x077F), "refused");  // rounding down
}

TEST_F(X87FaultDeathTest, AHookThatReturnsStopsTheProcess) {
  set_fault_hook([](void*, std::uint16_t) {});
  load_control_word(program_control);
  EXPECT_DEATH_IF_SUPPORTED((void)divide(one, positive_zero), "flags 0x04");
  set_fault_hook(nullptr);
  EXPECT_DEATH_IF_SUPPORTED((void)divide(one, positive_zero), "flags 0x04");
}

}  // namespace
}  // namespace heron::x87::testing
