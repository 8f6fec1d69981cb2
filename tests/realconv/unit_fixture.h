// The software unit under the run's control word (overflow, zero divide
// and invalid unmasked), with a fault hook that throws so a test
// can assert the fault instead of the process ending.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "control_words.h"
#include "x87/x87.h"

namespace heron::realconv::testing {

struct UnitFault {
  std::uint16_t flags;  // the unmasked exception flags the unit raised
};

inline void throw_fault(void*, std::uint16_t flags) { throw UnitFault{flags}; }

class ProgramUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    x87::set_fault_hook(&throw_fault);
    x87::initialise();
    x87::load_control_word(test::program_control);
  }
};

// Extended from its fields, for expected bit patterns.
constexpr x87::Extended ext(bool negative, std::uint16_t exponent_field, std::uint64_t significand) {
  return x87::Extended::from_fields(negative, exponent_field, significand);
}

}  // namespace heron::realconv::testing

namespace heron::x87 {
// Readable failure messages for bit patterns.
inline void PrintTo(const Extended& e, std::ostream* os) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04X:%016llX", e.sign_exponent,
                static_cast<unsigned long long>(e.significand));
  *os << buffer;
}
}  // namespace heron::x87
