// Ctrl-C while a call holds the interpreter lock (taking the cases, making
// the results): the loops ask for pending signals every few hundred items,
// each of which costs well under a microsecond, so that a KeyboardInterrupt
// arrives within milliseconds. Also the test seam that raises SIGINT at a
// chosen item, built only with HERON_PYTHON_TEST_HOOKS.
#pragma once

#include <atomic>
#include <cstddef>

namespace heron::python {

// The parts of a call, in order: taking the cases from the iterable, running
// them (its items are the steps of CallControl), making the Python results.
enum class Phase { take, run, make };

#ifdef HERON_PYTHON_TEST_HOOKS
// The next call raises SIGINT after its `item`-th item of `phase`; 0 disarms.
void arm_interrupt(Phase phase, std::size_t item);
// The item armed, 0 when none: looked at inline, so that the benchmarks'
// build pays a load per item, not a call.
extern std::atomic<std::size_t> seam_item;
bool seam_fires_armed(Phase phase, std::size_t item) noexcept;
// Whether the seam fires at this item (it then disarms).
inline bool seam_fires(Phase phase, std::size_t item) noexcept {
  return seam_item.load(std::memory_order_relaxed) != 0 && seam_fires_armed(phase, item);
}
#else
inline bool seam_fires(Phase, std::size_t) noexcept {
  return false;
}
#endif

// The last call of this thread: how far it got in each phase (items taken,
// steps run, results made), for the tests of Ctrl-C, and the seconds each
// phase took, for the benchmarks.
struct LastCall {
  std::size_t taken = 0, steps = 0, made = 0;
  double take_seconds = 0, run_seconds = 0, make_seconds = 0;
};
extern thread_local LastCall last_call;

// With the lock held: counts the items of a phase and checks for signals
// every `interval` of them. With `progress`, the count is written there in
// last_call when the check ends (also by an exception): once, not the
// thread-local write per item it was. An item costs an increment and a
// compare: the next count that needs a look (the next check, or the seam's
// item) is worked out at the last one.
class SignalCheck {
 public:
  static constexpr std::size_t interval = 256;
  explicit SignalCheck(Phase phase, std::size_t LastCall::*progress = nullptr)
      : phase_(phase), progress_(progress) {
    plan();
  }
  ~SignalCheck() {
    if (progress_ != nullptr) last_call.*progress_ = count_;
  }
  SignalCheck(const SignalCheck&) = delete;
  SignalCheck& operator=(const SignalCheck&) = delete;
  // After each item. Throws PythonError when a signal handler raised.
  void item() {
    if (++count_ == due_) look();
  }
  std::size_t count() const { return count_; }

 private:
  void look() {
    if (seam_fires(phase_, count_)) raise_interrupt();
    plan();
    if (count_ % interval == 0) check();
  }
  void plan() {
    due_ = (count_ / interval + 1) * interval;
#ifdef HERON_PYTHON_TEST_HOOKS
    const std::size_t seam = seam_item.load(std::memory_order_relaxed);
    if (seam > count_ && seam < due_) due_ = seam;
#endif
  }
  static void raise_interrupt();
  static void check();
  Phase phase_;
  std::size_t LastCall::*progress_;
  std::size_t count_ = 0;
  std::size_t due_ = 0;
};

}  // namespace heron::python
