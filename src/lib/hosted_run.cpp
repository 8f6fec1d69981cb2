#include "lib/hosted_run.h"

#include <cstring>

#include "fpenv/fpenv.h"
#include "textfile/textfile.h"

namespace heron::lib {

void end_case(fpenv::FaultReturn& run, std::uint8_t number, std::uint32_t address) {
  // Every run end_case ends is an ActiveCase's (the library's hosts).
  ActiveCase& active = static_cast<ActiveCase&>(static_cast<run::RunState&>(run));
  Outcome& outcome = *active.outcome;
  outcome.status = number;
  char line[run::report_length];
  run::compose_report(number, address, line);
  std::memcpy(outcome.report, line, run::report_length);
  std::memcpy(outcome.report + run::report_length, "\r\n", 2);
  outcome.report_size = run::report_length + 2;
  HERON_CASE_LONGJMP(active.ended);
}

namespace {
// `sequence` runs the main sequence, observed or not, with the case's state.
template <class Sequence>
void run_with(ActiveCase& active, Sequence sequence) {
  // As the program's start-up: this thread's unit starts clean (the run
  // points its hook at itself).
  fpenv::reset_fpu();
  // The outcome and the case live in the callers' frames, so nothing this
  // function holds changes between the setjmp and the jump back.
  if (HERON_CASE_SETJMP(active.ended) == 0) {
    sequence();
    active.outcome->status = 0;
  }
  // The process's end would close what an error left open; the thread goes on.
  run::release_channels(active);
}
}  // namespace

void run_hosted(const run::RunHost& host, ActiveCase& active, void* channel_context) {
  run_with(active, [&host, &active, channel_context] { run::main_sequence(host, active, channel_context); });
}

void run_observed(const run::RunHost& host, ActiveCase& active, run::RunObserver& observer,
                  void* channel_context) {
  run_with(active, [&host, &active, &observer, channel_context] {
    run::observed_sequence(host, active, observer, channel_context);
  });
}

}  // namespace heron::lib
