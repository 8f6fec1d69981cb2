/*
 * Holds each thread's record of its last call and the out-of-line parts of SignalCheck:
 * raise_interrupt sends SIGINT to this process, and check turns a raised handler into PythonError.
 */
#include "signal_check.h"

#include "api.h"

#include <atomic>
#include <csignal>

namespace heron::python {

thread_local LastCall last_call;

#ifdef HERON_PYTHON_TEST_HOOKS
namespace {
std::atomic<int> seam_phase{0};
std::atomic<std::size_t> seam_item{0};
}  // namespace

void arm_interrupt(Phase phase, std::size_t item) {
  seam_phase.store(static_cast<int>(phase));
  seam_item.store(item);
}

bool seam_fires(Phase phase, std::size_t item) noexcept {
  if (seam_item.load(std::memory_order_relaxed) != item ||
      seam_phase.load(std::memory_order_relaxed) != static_cast<int>(phase)) {
    return false;
  }
  std::size_t expected = item;
  return seam_item.compare_exchange_strong(expected, 0);
}
#endif

void SignalCheck::raise_interrupt() {
  std::raise(SIGINT);
}

void SignalCheck::check() {
  // PyErr_CheckSignals runs pending handlers; nonzero leaves the handler's exception set for the
  // caller to return.
  if (PyErr_CheckSignals() != 0) throw PythonError{};
}

}  // namespace heron::python
