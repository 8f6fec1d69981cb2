// The program run: start-up, the main sequence of the triangle program, the
// I/O check after each statement, and the single way a run ends.
#pragma once

#include <cstdint>

namespace heron::run {

// The code address each check and each arithmetic step reports. Fixed values
// in the style of a small program's code segment, so that a report names the
// statement that failed (the table is in README).
namespace address {
inline constexpr std::uint32_t open_input_check = 0x0040101A;
inline constexpr std::uint32_t reading_fault = 0x0040103C;  // conversion or a side's store
inline constexpr std::uint32_t reading_check = 0x00401057;
inline constexpr std::uint32_t half_perimeter_fault = 0x00401079;
inline constexpr std::uint32_t area_fault = 0x004010A5;
inline constexpr std::uint32_t close_input_check = 0x004010C3;
inline constexpr std::uint32_t open_output_check = 0x004010E1;
inline constexpr std::uint32_t writing_check = 0x00401122;
inline constexpr std::uint32_t close_output_check = 0x0040113F;
}  // namespace address

// The report line: "Runtime error", the number right-aligned to column 16,
// "at" and the address as eight uppercase hexadecimal digits.
inline constexpr std::uint32_t report_length = 29;
void compose_report(std::int32_t number, std::uint32_t address, char (&line)[report_length]);

// Start-up in the legacy order: console run, fault handler, clean unit,
// standard channels closed.
void start_up();
// The six statements of the triangle program, each followed by its check.
void main_sequence();

// After an I/O statement: ends the run when io_result holds a failure.
void check_io(std::uint32_t address);
// Ends the run with a run-time error. Async-signal-safe.
[[noreturn]] void run_error(std::uint8_t number, std::uint32_t address);
// Reports a pending error, finalises and exits with exit_code.
[[noreturn]] void end_run();

}  // namespace heron::run
