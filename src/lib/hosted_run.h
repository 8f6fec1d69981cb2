// One run of the program inside the library: the run's host for a case (its
// files and its way to end), and the run itself, which returns to the caller
// however the program would have ended.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "heron/heron.h"
#include "run/run.h"
#include "textfile/textfile.h"

namespace heron::lib {

// What a running case reaches from its host's slot operations. One per case,
// on the stack of the thread that runs it.
struct ActiveCase {
  Outcome* outcome;
  ReadInput read;        // run_case's source of input.txt
  void* read_context;
  std::jmp_buf ended;    // where an error returns to
};

// The case this thread is running, for the slot operations and the reporter.
namespace detail {
extern thread_local constinit ActiveCase* active;
}
inline ActiveCase& active_case() { return *detail::active; }

// Runs the program once with `host` (whose end_with_error is end_case) and
// fills `outcome`: status 0 and no report after a normal run.
void run_hosted(const run::RunHost& host, ActiveCase& active);
// The same with every step shown to `observer` (the trace).
void run_observed(const run::RunHost& host, ActiveCase& active, run::RunObserver& observer);

// The library's way to end a run with an error: the report and status go to
// the outcome, and the run returns to run_hosted. Only frames with trivial
// destructors lie between (the main sequence, the channels, the unit), so the
// jump skips no clean-up.
[[noreturn]] void end_case(std::uint8_t number, std::uint32_t address);

// run_case's host: input.txt from the case's ReadInput, output.txt to the outcome.
extern const run::RunHost memory_host;

// A ReadInput over bytes in memory.
struct Bytes {
  const char* next;
  std::size_t left;
};
long read_bytes(void* context, char* buffer, std::size_t size);

// memcpy, with the short copies of a case (a line of input, the output's
// line) inline: the call costs more than the copy.
inline void copy_bytes(void* to, const void* from, std::size_t n) {
  auto* const out = static_cast<std::uint8_t*>(to);
  const auto* const in = static_cast<const std::uint8_t*>(from);
  if (n <= 32) {
    textfile::detail::copy_short(out, in, static_cast<std::uint32_t>(n));
  } else if (n <= 64) {
    textfile::detail::copy_short(out, in, 32);
    textfile::detail::copy_short(out + n - 32, in + n - 32, 32);
  } else {
    std::memcpy(out, in, n);
  }
}

// Appends bytes the output channel writes to the outcome's copy of output.txt.
void record_output(Outcome& outcome, const std::uint8_t* bytes, std::uint32_t count);

}  // namespace heron::lib
