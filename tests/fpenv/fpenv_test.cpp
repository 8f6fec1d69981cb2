#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "fpenv/fpenv.h"
#include "target_abilities.h"
#include "x87/x87.h"

namespace heron::fpenv {
namespace {

// The unit may report the reserved bit 6 as set (0x1372); only the fields count.
std::uint16_t control_fields() { return x87::control_word() & ~std::uint16_t{0x40}; }

TEST(FpEnvFaultTable, EveryRowAndTheRest) {
  struct Row {
    std::uint32_t code;
    int error;
  };
  const Row rows[] = {
      {0xC0000094, 200}, {0xC000008E, 200}, {0xC000008C, 201}, {0xC00000FD, 202},
      {0xC0000091, 205}, {0xC0000093, 206}, {0xC000008D, 206}, {0xC0000090, 207},
      {0xC0000092, 207}, {0xC000008F, 207}, {0xC0000095, 215}, {0xC0000005, 216},
      {0xC000013A, 217}, {0xC0000096, 218},
      // Codes outside the table.
      {0x00000000, 255}, {0xC000001D, 255}, {0xC0000097, 255}, {0xFFFFFFFF, 255},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fault_to_error(row.code), row.error) << std::hex << row.code;
  }
}

// The hardware's priority when one operation raises several unmasked flags.
TEST(FpEnvFaultTable, UnitFlagsGiveTheMostUrgentCode) {
  struct Row {
    std::uint16_t flags;
    std::uint32_t code;
  };
  const Row rows[] = {
      {x87::flag_invalid, 0xC0000090},
      {x87::flag_zero_divide, 0xC000008E},
      {x87::flag_denormal, 0xC000008D},
      {x87::flag_overflow, 0xC0000091},
      {x87::flag_underflow, 0xC0000093},
      {x87::flag_inexact, 0xC000008F},
      {x87::flag_overflow | x87::flag_inexact, 0xC0000091},
      {x87::flag_underflow | x87::flag_inexact, 0xC0000093},
      {x87::flag_invalid | x87::flag_denormal, 0xC0000090},
      {x87::flag_zero_divide | x87::flag_denormal, 0xC000008E},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(unit_fault_code(row.flags), row.code) << std::hex << row.flags;
  }
}

TEST(FpEnvReset, LoadsTheRunsWordAndClearsFlags) {
  x87::initialise();
  x87::divide(x87::load_int32(1), x87::load_int32(3));  // inexact, masked at power-on
  ASSERT_NE(x87::status_word() & x87::flag_inexact, 0);
  reset_fpu();
  EXPECT_EQ(control_fields(), default_fp_control);
  EXPECT_EQ(x87::status_word() & x87::all_flags, 0);
}

// A fault of the software unit ends the run through run_error with the
// mapped number and the address of the step the run is in. The test's
// run_error throws instead of ending the process.
struct RunEnded {
  std::uint8_t number;
  std::uint32_t address;
};
void throwing_run_error(FaultReturn&, std::uint8_t number, std::uint32_t address) {
  throw RunEnded{number, address};
}

class FpEnvFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    attach_unit(run);
    reset_fpu();
  }
  void TearDown() override { x87::set_fault_hook(nullptr); }

  // The run's return point; its step as each test sets it.
  FaultReturn run{&throwing_run_error, 0};

  template <typename Operation>
  RunEnded expect_run_end(Operation operation) {
    try {
      operation();
    } catch (const RunEnded& ended) {
      // The handler reset the unit before ending the run.
      EXPECT_EQ(x87::status_word() & x87::all_flags, 0);
      EXPECT_EQ(control_fields(), default_fp_control);
      return ended;
    }
    ADD_FAILURE() << "the operation did not fault";
    return {0, 0};
  }
};

TEST_F(FpEnvFaults, ArithmeticFaultsBecomeRunTimeErrors) {
  const x87::Extended minus_one = x87::load_int32(-1);
  const x87::Extended huge = x87::load_double(1.5e308);

  run.step = 0x00401234;
  RunEnded ended = expect_run_end([&] { x87::square_root(minus_one); });
  EXPECT_EQ(ended.number, 207);
  EXPECT_EQ(ended.address, 0x00401234u);

  run.step = 0x00405678;
  ended = expect_run_end([&] { x87::store_double(x87::add(huge, huge)); });
  EXPECT_EQ(ended.number, 205);
  EXPECT_EQ(ended.address, 0x00405678u);

  ended = expect_run_end([&] { x87::divide(minus_one, x87::positive_zero); });
  EXPECT_EQ(ended.number, 200);
  // A step of 0 (before the first arithmetic) reports the fixed address.
  run.step = 0;
  ended = expect_run_end(
      [&] { x87::subtract(x87::positive_infinity, x87::positive_infinity); });
  EXPECT_EQ(ended.number, 207);
  EXPECT_EQ(ended.address, 0x00401FFEu);
}

TEST_F(FpEnvFaults, MaskedExceptionsStaySilent) {
  const x87::Extended tiny = x87::load_double(4.9406564584124654e-324);
  EXPECT_NO_THROW(x87::multiply(tiny, tiny));           // underflow
  EXPECT_NO_THROW(x87::divide(x87::load_int32(1), x87::load_int32(3)));  // inexact
  EXPECT_NO_THROW(x87::add(tiny, tiny));                // denormal operand
}

// The unit is per thread: attaching one thread's run leaves another's unit
// (its hook and its words) as it was.
TEST_F(FpEnvFaults, AttachingIsPerThread) {
  HERON_NEEDS_THREADS();
  x87::FaultHook other_hook = x87::fault_hook();
  std::uint16_t other_control = 0;
  std::thread([&] {
    other_hook = x87::fault_hook();
    other_control = x87::control_word();
  }).join();
  EXPECT_EQ(other_hook, nullptr);
  EXPECT_EQ(other_control, x87::power_on_control);
  EXPECT_NE(x87::fault_hook(), nullptr);
}

}  // namespace
}  // namespace heron::fpenv
