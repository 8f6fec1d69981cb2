// Ctrl-C while a call holds the interpreter lock (taking the cases, making
// the results): the loops ask for pending signals every few hundred items,
// each of which costs well under a microsecond, so that a KeyboardInterrupt
// arrives within milliseconds. Also the test seam that raises SIGINT at a
// chosen item, built only with HERON_PYTHON_TEST_HOOKS.
#pragma once

#include <cstddef>

namespace heron::python {

// The parts of a call, in order: taking the cases from the iterable, running
// them (its items are the steps of CallControl), making the Python results.
enum class Phase { take, run, make };

#ifdef HERON_PYTHON_TEST_HOOKS
// The next call raises SIGINT after its `item`-th item of `phase`; 0 disarms.
void arm_interrupt(Phase phase, std::size_t item);
// Whether the seam fires at this item (it then disarms).
bool seam_fires(Phase phase, std::size_t item) noexcept;
#else
inline bool seam_fires(Phase, std::size_t) noexcept {
  return false;
}
#endif

// With the lock held: counts the items of a phase and checks for signals
// every `interval` of them.
class SignalCheck {
 public:
  static constexpr std::size_t interval = 256;
  explicit SignalCheck(Phase phase) : phase_(phase) {}
  // After each item. Throws PythonError when a signal handler raised.
  void item() {
    ++count_;
    if (seam_fires(phase_, count_)) raise_interrupt();
    if (count_ % interval == 0) check();
  }
  std::size_t count() const { return count_; }

 private:
  static void raise_interrupt();
  static void check();
  Phase phase_;
  std::size_t count_ = 0;
};

// The last call of this thread: how far it got in each phase (items taken,
// steps run, results made), for the tests of Ctrl-C, and the seconds each
// phase took, for the benchmarks.
struct LastCall {
  std::size_t taken = 0, steps = 0, made = 0;
  double take_seconds = 0, run_seconds = 0, make_seconds = 0;
};
extern thread_local LastCall last_call;

}  // namespace heron::python
