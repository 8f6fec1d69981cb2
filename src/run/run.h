// The program run: start-up, the main sequence of the triangle program, the
// I/O check after each statement, and the single way a run ends.
#pragma once

#include <cstdint>

#include "fpenv/fpenv.h"
#include "textfile/textfile.h"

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

// Where a run's two files open and how the run ends with an error. The
// program opens them through the platform (os_open) and exits; the library
// puts its own opens in the channels' open slot and returns to its caller.
struct RunHost {
  textfile::ChannelOp open_input;
  textfile::ChannelOp open_output;
  fpenv::ErrorReporter end_with_error;  // never returns
  // Called as the last statement starts: the program stops taking interrupts
  // there (fpenv::begin_ending); a library case has none to stop.
  void (*begin_ending)() = nullptr;
};

// The program's host: the platform's files, and run_error.
extern const RunHost program_host;

// Start-up in the legacy order: console run, fault handler (ending `run`
// through run_error), clean unit.
struct RunState;
void start_up(RunState& run);

// One run's state, in a frame of whoever runs the program (it outlives an
// error's jump out of the run): its own part (the return point of its faults,
// which the unit's hook reaches) and the run's. Trivially constructed and
// destroyed, and needs no initial value: a run sets each field before it
// reads it. Not thread-local: a module opened at run time reaches a
// thread-local variable through a lookup, and ~1 KiB of them would not fit
// the static TLS room such modules get (docs/python.md, Speed).
struct RunState : fpenv::FaultReturn {
  const RunHost* host;
  // The program's two channels live for the whole run and are never closed by
  // its end (an error after the output was opened loses the buffered line).
  textfile::TextChannel input_channel;
  textfile::TextChannel output_channel;
  // The channels' pending I/O result, which each check reads.
  std::uint32_t io_result;
  // The five variables are doubles: every value is rounded to double as it is
  // stored and widened exactly as it is loaded.
  double a, b, c, p, s;
};

// The six statements of the triangle program, each followed by its check,
// with `state` as the run's state, to which this thread's unit reports its
// faults until the next run. Threads may run at once, each with its own state
// and host. `channel_context` is
// what the host's own slots reach through both channels (a memory file;
// null for the platform's files). Returns only after a run without error; an
// error ends through host.end_with_error.
void main_sequence(const RunHost& host, RunState& state, void* channel_context = nullptr);
// Watches the steps of a run (the library's trace). A run with an observer
// takes the formula step by step (the path a chain falls back to), each step
// between begin() and end(); a step that faults never reaches its end().
class RunObserver {
 public:
  enum class Step : std::uint8_t { read, store, add, subtract, multiply, divide, square_root, render };
  // `channel`: the input channel before a read, the output channel before the
  // render; else null. `variable`: the double variable read, stored or written, or 0.
  virtual void begin(Step step, char variable, const textfile::TextChannel* channel,
                     x87::Extended a, x87::Extended b) = 0;
  // `result`: a read's conversion, an operation's result, the value written;
  // `channel` as given to begin().
  virtual void end(x87::Extended result, const textfile::TextChannel* channel) = 0;
  // The end of a store: the double stored.
  virtual void stored(double value) = 0;

 protected:
  ~RunObserver() = default;
};
// main_sequence with every step shown to `observer`. A separate
// instantiation: main_sequence itself has no observer to test for.
void observed_sequence(const RunHost& host, RunState& state, RunObserver& observer,
                       void* channel_context = nullptr);
// Closes the handles of a run's channels that an error left open, writing
// nothing of what they hold: what the end of the process does for the
// program, for a run that does not end its process.
void release_channels(RunState& state);

// The run-time error number for an I/O result after a statement: its low
// eight bits, 255 for a failure whose low byte is 0; 0 for no failure.
std::uint8_t io_error_number(std::uint32_t io_result);
// The program's way to end with a run-time error: the report, then the exit.
// Async-signal-safe.
[[noreturn]] void run_error(fpenv::FaultReturn& run, std::uint8_t number, std::uint32_t address);
// Reports a pending error and exits with exit_code.
[[noreturn]] void end_run();

}  // namespace heron::run
