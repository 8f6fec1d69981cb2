// Marks the phases of one call into last_call: how far each got (also when
// the call ends by an exception) and the seconds each took.
#pragma once

#include <chrono>

#include "parallel_run.h"
#include "signal_check.h"

namespace heron::python {

class CallTimer {
 public:
  explicit CallTimer(const CallControl& control) : control_(control) { last_call = {}; }
  ~CallTimer() { last_call.steps = control_.steps(); }
  CallTimer(const CallTimer&) = delete;
  CallTimer& operator=(const CallTimer&) = delete;

  // The end of a phase, or of a part of one: its seconds add to `seconds`.
  void lap(double LastCall::*seconds) {
    const Clock::time_point now = Clock::now();
    last_call.*seconds += std::chrono::duration<double>(now - start_).count();
    start_ = now;
  }

 private:
  using Clock = std::chrono::steady_clock;
  const CallControl& control_;
  Clock::time_point start_ = Clock::now();
};

}  // namespace heron::python
