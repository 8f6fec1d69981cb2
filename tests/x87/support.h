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
  std::uint16_t flags;  // the unmasked exception flags the unit raised
};

[[noreturn]] inline void throwing_hook(void*, std::uint16_t flags) {
  throw Fault{flags};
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
