// The floating-point environment of the run and its processor faults: the one
// control word, the re-initialisation of the unit, the outermost fault
// handler and the table from fault codes to run-time error numbers.
#pragma once

#include <cstdint>

namespace heron::fpenv {

// The control word of the whole run: invalid operation, zero divide and
// overflow fault; denormal operands, underflow and inexact results are silent;
// 64-bit significand; round to nearest, ties to even.
inline constexpr std::uint16_t default_fp_control = 0x1332;

// Re-initialise the unit (flags and pending state cleared), then load
// default_fp_control. Nothing else in heron loads a control word.
void reset_fpu();

// The platform's fault code to the run-time error number (255 for a code
// not in the table).
std::uint8_t fault_to_error(std::uint32_t fault_code);

// What the platform hands the handler for a fault.
struct FaultRecord {
  std::uint32_t code;     // Windows status code of the fault
  std::uint32_t flags;    // unwinding bits; always 0 here
  std::uint32_t address;  // code address of the fault; 0 when the platform gives none
};

// How the handler ends the run: the run's run_error, which never returns.
using RunError = void (*)(std::uint8_t number, std::uint32_t address);

// Registers fault_handler for the software unit's faults and the process's
// real processor faults (signals on POSIX), remembering what it replaced.
void install_fault_handler(RunError run_error);
// Restores what install_fault_handler replaced; nothing when none was made.
void remove_fault_handler();

// The run has begun to end: its last statement (the output's close) has
// started, or it is ending with an error. From now on interrupts are
// ignored, so the first outcome and its report stand. Called again, nothing
// changes. When an interrupt (on Windows, the console handler's thread) has
// already taken the end of the run, the caller waits for it to end the
// process instead. Async-signal-safe.
void begin_ending();

// Resets the unit, maps the code and ends the run with its number and
// address. Async-signal-safe, as long as the installed run_error is.
[[noreturn]] void fault_handler(const FaultRecord& record);

// The code address that a fault of the software unit reports. The run sets
// it as it enters each step of the main sequence, so that a report names the
// step whose arithmetic failed (the hardware would report the address of the
// faulting instruction, which lies inside that step).
void set_fault_site(std::uint32_t address);

}  // namespace heron::fpenv
