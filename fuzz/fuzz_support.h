// What every fuzz target shares: a property that fails ends the process
// with a message (libFuzzer then saves the input as a crash file), and the
// software unit set up as the run sets it, with a fault hook that throws so
// a target can see a fault instead of the process ending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "control_words.h"
#include "x87/x87.h"

namespace heron_fuzz {

using heron::test::masked_control;
using heron::test::program_control;

struct UnitFault {
  std::uint16_t flags;  // the unmasked exception flags the unit raised
};

[[noreturn]] inline void throw_fault(void*, std::uint16_t flags) { throw UnitFault{flags}; }

inline void set_up_unit(std::uint16_t control) {
  heron::x87::set_fault_hook(&throw_fault);
  heron::x87::initialise();
  heron::x87::load_control_word(control);
}

[[noreturn]] inline void violated(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, property);
  std::abort();
}

inline void print_extended(const char* label, heron::x87::Extended e) {
  std::fprintf(stderr, "  %s = %04X:%016llX\n", label, e.sign_exponent,
               static_cast<unsigned long long>(e.significand));
}

}  // namespace heron_fuzz

// Checked in every build type (NDEBUG does not switch it off).
#define FUZZ_REQUIRE(condition)                                      \
  do {                                                               \
    if (!(condition)) ::heron_fuzz::violated(#condition, __FILE__, __LINE__); \
  } while (0)
