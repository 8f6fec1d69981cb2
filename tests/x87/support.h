// Test support: a fault hook that throws, so an unmasked exception can be
// asserted in-process, and readable renderings of values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "x87/x87.h"

namespace heron::x87::testing {

struct Fault {
  std::uint32_t code;
};

[[noreturn]] inline void throwing_hook(std::uint32_t code) {
  throw Fault{code};
}

// A fresh unit under a given control word, with the throwing hook; restores
// the power-on state afterwards.
class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initialise();
    set_fault_hook(throwing_hook);
  }
  void TearDown() override {
    initialise();
    set_fault_hook(nullptr);
  }
};

// The fault code of the most urgent of `unmasked` raised flags.
inline std::uint32_t expected_fault_code(std::uint16_t unmasked) {
  if (unmasked & flag_invalid) return status_float_invalid_operation;
  if (unmasked & flag_zero_divide) return status_float_divide_by_zero;
  if (unmasked & flag_denormal) return status_float_denormal_operand;
  if (unmasked & flag_overflow) return status_float_overflow;
  if (unmasked & flag_underflow) return status_float_underflow;
  return status_float_inexact_result;
}

inline std::string hex(Extended a) {
  char text[40];
  std::snprintf(text, sizeof text, "%04X:%016llX", a.sign_exponent,
                static_cast<unsigned long long>(a.significand));
  return text;
}

inline std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
  return text;
}

inline std::string hex16(std::uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// A count from the environment (e.g. HERON_X87_CASES), or the default.
inline std::uint64_t env_count(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoull(text, nullptr, 0);
}

}  // namespace heron::x87::testing
