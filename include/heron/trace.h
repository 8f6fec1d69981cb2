// Why a case gives what it gives: the steps of one run of the heron program,
// recorded as the run takes them, beside the same input through two plain
// ports (double arithmetic, and long double arithmetic).
//
// Guarantees: the trace is read from the code that ran the case (the same
// main sequence, reader, unit and render as run_case, with an observer on the
// step-by-step path of the formula), so trace.outcome equals run_case(input)
// byte for byte. A Trace is a fixed-size value: tracing allocates no heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "heron/heron.h"

namespace heron {

// An 80-bit extended value as the unit holds it.
struct Extended80 {
  std::uint64_t significand = 0;    // explicit integer bit at bit 63
  std::uint16_t sign_exponent = 0;  // bit 15: sign; bits 0-14: biased exponent (bias 16383)
};

enum class StepKind : std::uint8_t {
  read,   // a token read and converted to extended; `result` is the conversion's value
  store,  // a value stored to a double variable; `stored` is the double
  add,    // the formula's operations, in the program's order
  subtract,
  multiply,
  divide,
  square_root,
  render,  // the area written with 2 decimals; `text` is what the render wrote
};

// "read", "store", "add", "subtract", "multiply", "divide", "square_root", "render".
const char* step_name(StepKind kind) noexcept;

// What a port computes at one step: its value there, and whether that value is
// the program's own value rounded to the port's precision.
struct PortValue {
  long double value = 0;  // a double port's value widened exactly
  bool same = true;
};

struct TraceStep {
  StepKind kind = StepKind::read;
  char variable = 0;        // read, store and render: 'a', 'b', 'c', 'p' or 's'; else 0
  bool completed = false;   // false: the run ended inside this step (a fault)
  std::uint16_t flags = 0;  // exception flags the step raised: 0x01 invalid, 0x02 denormal,
                            // 0x04 zero divide, 0x08 overflow, 0x10 underflow, 0x20 inexact
  std::uint8_t operand_count = 0;
  Extended80
      operands[2];    // arithmetic: its operands; store and render: the value stored or written
  Extended80 result;  // read and arithmetic: the 80-bit result
  std::uint64_t stored = 0;  // store: the double's bits
  // read: the token's place in the input (bytes; size 0 at the end of the input) and the
  // pending I/O result after the read (106: not a number).
  std::size_t token_offset = 0;
  std::size_t token_size = 0;
  std::uint32_t io_result = 0;
  // render: the characters written, right-aligned in width 2.
  std::size_t text_size = 0;
  char text[64] = {};
  PortValue double_port;       // strtod, then double arithmetic
  PortValue long_double_port;  // strtold, then long double arithmetic with double variables

  std::string_view text_view() const { return {text, text_size}; }
};

// One port's path: its step values are in each TraceStep; here, its own
// output line and the first step where it leaves the program's path.
struct PortSummary {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t first_departure = none;  // index into Trace::steps, or none
  std::size_t line_size = 0;
  char line[400] = {};    // "s=" and the area printed with "%.2f" or "%.2Lf", no line end
  bool same_line = true;  // the line equals the program's result_line
  std::string_view line_view() const { return {line, line_size}; }
};

struct Trace {
  static constexpr std::size_t max_steps = 24;
  std::string_view input;  // the bytes traced (the caller's; tokens point into it)
  std::size_t step_count = 0;
  TraceStep steps[max_steps];
  Outcome outcome;  // the end: status, report and output.txt, as run_case gives them
  PortSummary double_port;
  PortSummary long_double_port;
  // True when the program leaves output.txt holding a line (not an error report).
  bool program_wrote_line() const { return outcome.report_size == 0; }
  // Clamped to the input rather than substr's throw: the library is built
  // without exceptions where a throw cannot be linked (WebAssembly).
  std::string_view token(const TraceStep& step) const noexcept {
    const std::size_t at = step.token_offset < input.size() ? step.token_offset : input.size();
    const std::size_t left = input.size() - at;
    return {input.data() + at, step.token_size < left ? step.token_size : left};
  }
};

// Runs the case whose input.txt holds `input` and records its steps into `trace`
// (which the caller may reuse; it is about 5 KiB). `input` must outlive `trace`.
void trace_case(std::string_view input, Trace& trace) noexcept;

// trace_case for a caller that must answer a stop request (Ctrl-C) at once,
// whatever the input's size: `stop(context)` is asked once per
// trace_stop_interval bytes of input read or scanned, and when it answers
// true the trace ends there and this returns false (`trace` is then
// meaningless). True when the trace is complete.
using TraceStop = bool (*)(void* context);
inline constexpr std::size_t trace_stop_interval = std::size_t{1} << 20;
bool trace_case(std::string_view input, Trace& trace, TraceStop stop, void* context) noexcept;

// The trace for a reader: one line a step (its operation, 80-bit result in
// hex and digits, or the double stored; its flags; where a port leaves the
// program's path), then the end and each port's line. About 24 lines of at
// most 110 columns. Writes at most `size` - 1 characters and a NUL; returns
// the count. trace_text_room always suffices.
std::size_t write_trace_text(const Trace& trace, char* out, std::size_t size) noexcept;
// The trace as one JSON object on one line (no line end); the fields are
// listed in docs/explain.md. Bytes (tokens, output) are JSON strings whose
// code points 0-255 are the bytes. trace_json_room always suffices.
std::size_t write_trace_json(const Trace& trace, char* out, std::size_t size) noexcept;
inline constexpr std::size_t trace_text_room = 8192;
inline constexpr std::size_t trace_json_room = 32768;

// Text forms the trace's readers share. Each writes at most `size` - 1
// characters and a NUL, and returns the count (without the NUL).
// The value's 21 significant digits, correctly rounded ("3.00000000000000000000e+00",
// "-inf", "nan"); a denormal or unsupported encoding is written the same way.
std::size_t format_extended(Extended80 value, char* out, std::size_t size) noexcept;
// The shortest decimal that reads back to the double, as std::to_chars writes it.
std::size_t format_double(std::uint64_t bits, char* out, std::size_t size) noexcept;
// A port's value: as format_double for the double port, else about 21 significant digits.
std::size_t format_port_value(long double value, bool double_port, char* out,
                              std::size_t size) noexcept;
// Room format_extended and format_double always have enough with.
inline constexpr std::size_t number_text_room = 40;

}  // namespace heron
