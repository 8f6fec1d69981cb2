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

void run_hosted(const run::RunHost& host, ActiveCase& case_state) {
  run::RunState state;
  run_with(host, case_state, state, [&host, &state] { run::main_sequence(host, state); });
}

void run_observed(const run::RunHost& host, ActiveCase& case_state,
                  run::RunObserver& observer) {
  run::RunState state;
  run_with(host, case_state, state,
           [&host, &state, &observer] { run::observed_sequence(host, state, observer); });
}

Outcome run_with_file(run::RunHost host, textfile::MemoryFile& file, run::RunObserver* observer) {
  Outcome outcome;
  file.output = reinterpret_cast<std::uint8_t*>(outcome.output);
  file.output_room = sizeof outcome.output;
  file.output_size = 0;
  file.output_opened = false;
  host.channel_context = &file;
  // Members set one by one: a braced initialiser would clear the jump
  // buffer's 200 bytes, which setjmp fills anyway.
  ActiveCase active;
  active.outcome = &outcome;
  if (observer != nullptr) {
    run_observed(host, active, *observer);
  } else {
    run_hosted(host, active);
  }
  outcome.output_size = file.output_size;
  outcome.output_written = file.output_opened;
  return outcome;
}

}  // namespace heron::lib
