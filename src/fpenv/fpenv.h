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

// How a run ends with a run-time error: the number and the code address to
// report. Never returns (the program exits; the library returns to its caller).
using ErrorReporter = void (*)(std::uint8_t number, std::uint32_t address);
// The code address of the step the run is in: what a fault of the software
// unit reports (the hardware would report the faulting instruction, which lies
// inside that step).
using FaultSite = std::uint32_t (*)();

// This thread's software unit ends the run through `report` on a fault, at
// the address `site` gives. Touches nothing of the process.
void attach_unit(ErrorReporter report, FaultSite site);
// attach_unit, and the process's real processor faults (signals on POSIX)
// go to fault_handler too, ending through `report`. For the program only.
void install_fault_handler(ErrorReporter report, FaultSite site);

// Resets the unit, maps the code and ends the run through the reporter
// install_fault_handler registered, with its number and address.
// Async-signal-safe, as long as that reporter is.
[[noreturn]] void fault_handler(const FaultRecord& record);

}  // namespace heron::fpenv
