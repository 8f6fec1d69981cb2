// The two ways the main sequence is compiled: unobserved (the program and
// run_case: every hook is empty and inline, so that code is what it would be
// without hooks), and observed (the library's trace: each step of the reading,
// the formula and the render goes to a RunObserver).
#pragma once

#include "run/run.h"
#include "x87/chain.h"

namespace heron::run {

using Step = RunObserver::Step;

struct Unobserved {
  static constexpr bool observed = false;
  void begin(Step, char, const textfile::TextChannel* = nullptr, x87::Extended = {},
             x87::Extended = {}) {}
  void end(x87::Extended, const textfile::TextChannel* = nullptr) {}
  void stored(double) {}
};

struct Observed {
  static constexpr bool observed = true;
  RunObserver& observer;
  void begin(Step step, char variable, const textfile::TextChannel* channel = nullptr,
             x87::Extended a = {}, x87::Extended b = {}) {
    observer.begin(step, variable, channel, a, b);
  }
  void end(x87::Extended result, const textfile::TextChannel* channel = nullptr) {
    observer.end(result, channel);
  }
  void stored(double value) { observer.stored(value); }
};

// The unit's steps (x87::Steps), each shown to the observer. Loads are exact
// and not shown; a store names the variable the formula assigns next.
class ObservedSteps {
 public:
  explicit ObservedSteps(Observed observe) : observe_(observe) {}
  using Value = x87::Extended;

  static Value load_double(double d) { return x87::load_double(d); }
  static Value load_int32(std::int32_t i) { return x87::load_int32(i); }
  // Each operation as a lambda, not a function pointer: some of the unit's
  // operations are always_inline, which GCC cannot keep through a pointer at
  // -O1 (the build failed there).
  Value add(Value a, Value b) {
    return step(Step::add, a, b, [](Value x, Value y) { return x87::add(x, y); });
  }
  Value subtract(Value a, Value b) {
    return step(Step::subtract, a, b, [](Value x, Value y) { return x87::subtract(x, y); });
  }
  Value multiply(Value a, Value b) {
    return step(Step::multiply, a, b, [](Value x, Value y) { return x87::multiply(x, y); });
  }
  Value divide(Value a, Value b) {
    return step(Step::divide, a, b, [](Value x, Value y) { return x87::divide(x, y); });
  }
  Value square_root(Value a) {
    observe_.begin(Step::square_root, 0, nullptr, a);
    const Value r = x87::square_root(a);
    observe_.end(r);
    return r;
  }
  double store_double(Value a) {
    observe_.begin(Step::store, next_variable_(), nullptr, a);
    const double d = x87::store_double(a);
    observe_.stored(d);
    return d;
  }

 private:
  template <class Operation>
  Value step(Step kind, Value a, Value b, Operation op) {
    observe_.begin(kind, 0, nullptr, a, b);
    const Value r = op(a, b);
    observe_.end(r);
    return r;
  }
  // The formula stores p, then s.
  char next_variable_() { return stores_++ == 0 ? 'p' : 's'; }

  Observed observe_;
  int stores_ = 0;
};

}  // namespace heron::run
