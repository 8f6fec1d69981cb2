// The program's formula on this machine's hardware x87 unit, where its
// results are the software unit's by construction.
//
// The formula (the half-perimeter and the area, with their two double
// stores) runs on the hardware under the software unit's own setting: 64-bit
// significands, rounding to nearest, every exception masked. Where every
// step stays on the normal path, each hardware result is the one correctly
// rounded value, which is what the software unit computes too, and the only
// flag either raises is inexact. The hardware answers only where the sides
// and p show beforehand that this holds, and where the store of s shows that
// some step was inexact (formula.cpp says why that is enough). Everything
// else is refused with nothing changed on the software unit, and the caller
// runs the software chain and steps as before, which give every flag and
// fault at its statement.
//
// A self-test at first use (once per process) compares the hardware with the
// software unit on a few hard cases; where they differ (an emulator that
// computes x87 in doubles, say), the hardware is never used. Off x86,
// without GCC/Clang inline assembly, or built with
// HERON_X87_HARDWARE_PATH=OFF, the hardware is never used either.
#pragma once

#include <cstdint>

#include "x87/x87.h"

namespace heron::x87hw {

// The formula's five double variables, as the program holds them.
struct Variables {
  double a, b, c;  // the sides, read
  double p, s;     // the half-perimeter and the area, written
};

enum class Answer : std::uint8_t {
  refused,        // nothing written or raised
  answered,       // p and s written
  // Sides that make no triangle (p below a side), each step before the root
  // on the normal path: p written, and the root's operand, negative, bit for
  // bit the software unit's, for the caller to take the root on the unit.
  negative_root,
};

// p = ((a + b) + c) / 2 and s = sqrt(((p - a) * p) * (p - b) * (p - c)) in
// extended precision, each stored to its double. Answered: p and s are
// written, bit for bit the software unit's, and inexact is raised on this
// thread's software unit when any step was inexact, as a completed x87::Chain
// does. Refused: nothing written or raised. A negative root: p and
// `negative_root` written, nothing raised. The caller must have checked that
// the software unit masks inexact (x87::Chain::applies()). The hardware
// unit's control word is left as found; its status word may keep the inexact
// flag of its arithmetic, and no other.
inline Answer run_formula(Variables& v, x87::Extended& negative_root);

// Whether run_formula may answer at all: built in, self-test passed, and
// not turned off by use_software_only.
bool in_use();

// Turns the hardware off (true) or back on, for every thread: so that tests
// run the software path on machines where the hardware would be used.
void use_software_only(bool software_only);

// The self-test's verdict, run once (also when use_software_only is set).
bool self_test_passed();

namespace detail {
// run_formula without the in_use() check: the self-test's and tests' way in.
Answer run_on_hardware(Variables& v, x87::Extended& negative_root);
}  // namespace detail

// Inline: where the hardware is not used (the software path), the test is all
// it costs the caller, whose variables need no saving across it.
inline Answer run_formula(Variables& v, x87::Extended& negative_root) {
  return in_use() ? detail::run_on_hardware(v, negative_root) : Answer::refused;
}

}  // namespace heron::x87hw
