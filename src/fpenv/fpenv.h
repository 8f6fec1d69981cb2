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

// Re-initialise this thread's unit (flags and pending state cleared), then
// load default_fp_control. Nothing else in heron loads a control word.
void reset_fpu();

// The platform's fault code (status_codes.h) to the run-time error number
// (255 for a code not in the table).
std::uint8_t fault_to_error(std::uint32_t fault_code);
// The fault code the platform raises for the software unit's unmasked flags:
// the most urgent one when several come together.
std::uint32_t unit_fault_code(std::uint16_t unmasked_flags);

// What the platform hands the handler for a fault.
struct FaultRecord {
  std::uint32_t code;     // Windows status code of the fault (status_codes.h)
  std::uint32_t address;  // code address of the fault; 0 when the platform gives none
};

// A run's part that its faults reach, kept in the run's own state: how it
// ends with a run-time error and the step it is in.
struct FaultReturn;
// How a run ends with a run-time error: the number and the code address to
// report. Never returns (the program exits; the library returns to its caller).
using ErrorReporter = void (*)(FaultReturn& run, std::uint8_t number, std::uint32_t address);
struct FaultReturn {
  ErrorReporter end_with_error;
  // The code address of the step the run is in: what a fault of the software
  // unit reports (the hardware would report the faulting instruction, which
  // lies inside that step); 0 before the first.
  std::uint32_t step;
};

// This thread's software unit ends `run` on a fault, at its step. Touches
// nothing of the process.
void attach_unit(FaultReturn& run);
// attach_unit, and the process's real processor faults (signals on POSIX)
// go to fault_handler too, ending `run`. For the program only.
void install_fault_handler(FaultReturn& run);

// The run has begun to end: its last statement (the output's close) has
// started, or it is ending with an error. From now on interrupts are
// ignored, so the first outcome and its report stand. Called again, nothing
// changes. When an interrupt (on Windows, the console handler's thread) has
// already taken the end of the run, the caller waits for it to end the
// process instead. Async-signal-safe.
void begin_ending();

// Resets the unit, maps the code and ends the run install_fault_handler
// registered, with its number and address.
// Async-signal-safe, as long as that reporter is.
[[noreturn]] void fault_handler(const FaultRecord& record);

}  // namespace heron::fpenv
