// One run of the program inside the library: the run's host for a case (its
// files and its way to end), and the run itself, which returns to the caller
// however the program would have ended.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "heron/heron.h"
#include "run/run.h"
#include "textfile/textfile.h"

namespace heron::lib {

// The jump out of a case that ends with an error. GCC's and Clang's own
// setjmp keeps the frame, the stack pointer and where to resume, and like
// the C library's setjmp restores no signal mask: a few instructions where
// the C library's pair costs about eighty, near a twentieth of an error line.
// The C library's where a sanitizer must see the jump (its interceptor
// forgets the stack left behind), on Windows and on WebAssembly.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && !defined(__EMSCRIPTEN__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HERON_LIB_LIBC_JUMP 1
#endif
#endif
#else
#define HERON_LIB_LIBC_JUMP 1
#endif
#if defined(HERON_LIB_LIBC_JUMP)
using JumpBuffer = std::jmp_buf;
#define HERON_CASE_SETJMP(buffer) setjmp(buffer)
#define HERON_CASE_LONGJMP(buffer) std::longjmp(buffer, 1)
#else
using JumpBuffer = void* [5];
#define HERON_CASE_SETJMP(buffer) __builtin_setjmp(buffer)
#define HERON_CASE_LONGJMP(buffer) __builtin_longjmp(buffer, 1)
#endif

// A running case: the run's state (whose fault return point the run's checks
// and the unit's faults hand to end_case), the outcome its report goes to and
// the point an error returns to. One per case, on the stack of the thread
// that runs it.
struct ActiveCase : run::RunState {
  Outcome* outcome;
  JumpBuffer ended;    // where an error returns to
};

// Runs the program once with `host` (whose end_with_error is end_case) and
// fills `outcome`: status 0 and no report after a normal run.
void run_hosted(const run::RunHost& host, ActiveCase& active, void* channel_context);
// The same with every step shown to `observer` (the trace).
void run_observed(const run::RunHost& host, ActiveCase& active, run::RunObserver& observer,
                  void* channel_context);

// The library's way to end a run with an error: the report and status go to
// the outcome, and the run returns to run_hosted. Only frames with trivial
// destructors lie between (the main sequence, the channels, the unit), so the
// jump skips no clean-up.
[[noreturn]] void end_case(fpenv::FaultReturn& run, std::uint8_t number, std::uint32_t address);

// run_case's host: the memory files' slots, end_case.
extern const run::RunHost memory_host;

// Runs the program with `host`'s slots, its channels' context `file` (its
// input set by the caller; its output the outcome's), observed when
// `observer` is not null; the outcome. (Inline: a case's own cost is a few
// hundred instructions, and a call level and the observer's test show.)
inline Outcome run_with_file(const run::RunHost& host, textfile::MemoryFile& file,
                             run::RunObserver* observer = nullptr) {
  Outcome outcome;
  file.output = reinterpret_cast<std::uint8_t*>(outcome.output);
  file.output_room = sizeof outcome.output;
  file.output_size = 0;
  file.output_opened = false;
  // Members set one by one: a braced initialiser would clear the jump
  // buffer, which setjmp fills anyway.
  ActiveCase active;
  active.outcome = &outcome;
  if (observer != nullptr) {
    run_observed(host, active, *observer, &file);
  } else {
    run_hosted(host, active, &file);
  }
  outcome.output_size = file.output_size;
  outcome.output_written = file.output_opened;
  return outcome;
}

}  // namespace heron::lib
