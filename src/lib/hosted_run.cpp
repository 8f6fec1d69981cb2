#include "lib/hosted_run.h"

#include <cstring>

#include "fpenv/fpenv.h"
#include "textfile/textfile.h"

namespace heron::lib {
namespace detail {
thread_local constinit ActiveCase* active = nullptr;
}  // namespace detail

using detail::active;

void end_case(std::uint8_t number, std::uint32_t address) {
  Outcome& outcome = *active->outcome;
  outcome.status = number;
  char line[run::report_length];
  run::compose_report(number, address, line);
  std::memcpy(outcome.report, line, run::report_length);
  std::memcpy(outcome.report + run::report_length, "\r\n", 2);
  outcome.report_size = run::report_length + 2;
  std::longjmp(active->ended, 1);
}

namespace {
// `sequence` runs the main sequence, observed or not, with `state`.
template <class Sequence>
void run_with(const run::RunHost& host, ActiveCase& case_state, run::RunState& state,
              Sequence sequence) {
  active = &case_state;
  // As the program's start-up: this thread's unit reports through the case,
  // and starts clean; the pending I/O result of an earlier case is gone.
  fpenv::attach_unit(host.end_with_error, &run::current_step);
  fpenv::reset_fpu();
  textfile::io_result = 0;
  // The outcome and the run's state live in the callers' frames, so nothing
  // this function holds changes between the setjmp and the jump back.
  if (setjmp(case_state.ended) == 0) {
    sequence();
    case_state.outcome->status = 0;
  }
  // The process's end would close what an error left open; the thread goes
  // on. (Also forgets the state, whose frame ends with the case.)
  run::release_channels(state);
  active = nullptr;
}
}  // namespace

void run_hosted(const run::RunHost& host, ActiveCase& case_state, void* channel_context) {
  run::RunState state;
  run_with(host, case_state, state,
           [&host, &state, channel_context] { run::main_sequence(host, state, channel_context); });
}

void run_observed(const run::RunHost& host, ActiveCase& case_state, run::RunObserver& observer,
                  void* channel_context) {
  run::RunState state;
  run_with(host, case_state, state, [&host, &state, &observer, channel_context] {
    run::observed_sequence(host, state, observer, channel_context);
  });
}

}  // namespace heron::lib
