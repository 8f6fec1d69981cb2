// The end of a run belongs to one party: the run itself once it has begun to
// end, or an interrupt that came first. Whoever is second stands aside, so a
// run prints one report and ends with the status of its first outcome.
#include <atomic>

#include "fpenv/fpenv.h"
#include "fpenv/platform_faults.h"

namespace heron::fpenv {
namespace {

enum EndState : int { running, ending, interrupted };
// Lock-free, so the signal handler and the console thread may use it.
std::atomic<int> end_state{running};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void detail::reset_ending() { end_state.store(running); }

bool detail::claim_interrupt() {
  int expected = running;
  return end_state.compare_exchange_strong(expected, interrupted);
}

void begin_ending() {
  int expected = running;
  if (end_state.compare_exchange_strong(expected, ending) || expected == ending) return;
  // An interrupt took the end first: its own handler goes on to report it,
  // anyone else waits for that handler to end the process.
  detail::yield_to_interrupt();
}

}  // namespace heron::fpenv
