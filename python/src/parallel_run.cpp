#include "parallel_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <time.h>
#include <system_error>
#include <thread>
#include <vector>

#include "api.h"
#include "signal_check.h"

namespace heron::python {
namespace {

// Well under the 100 ms a KeyboardInterrupt may take, and rare enough that
// taking the lock to look costs nothing.
constexpr auto watch_interval = std::chrono::milliseconds(10);

// A condition variable whose timed wait counts on the monotonic clock, as
// std::condition_variable's does through pthread_cond_clockwait, which is
// glibc 2.30's: this one needs only what every glibc has.
class WakeCondition {
 public:
  WakeCondition() noexcept {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &attributes);
    pthread_condattr_destroy(&attributes);
  }
  ~WakeCondition() { pthread_cond_destroy(&condition_); }
  WakeCondition(const WakeCondition&) = delete;
  WakeCondition& operator=(const WakeCondition&) = delete;

  void notify_one() noexcept { pthread_cond_signal(&condition_); }
  // Waits until `done()` or `timeout` has passed.
  template <class Done>
  void wait_for(std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds timeout, Done done) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long end = until.tv_nsec + timeout.count();
    until.tv_sec += static_cast<time_t>(end / 1000000000);
    until.tv_nsec = static_cast<long>(end % 1000000000);
    while (!done()) {
      if (pthread_cond_timedwait(&condition_, lock.mutex()->native_handle(), &until) != 0) return;
    }
  }

 private:
  pthread_cond_t condition_;
};

struct Shared {
  Shared(std::size_t count_in, RunChunk run_in, void* context_in, CallControl& control_in)
      : count(count_in), run(run_in), context(context_in), control(control_in) {}

  std::size_t count;
  RunChunk run;
  void* context;
  CallControl& control;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  WakeCondition wake;
  unsigned running = 0;
  bool poked = false;

  void work() {
    while (!control.stop_requested()) {
      const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= count) break;
      run(context, index, control);
      control.step();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    --running;
    wake.notify_one();
  }

  static void poke(void* self) {
    Shared& shared = *static_cast<Shared*>(self);
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.poked = true;
    shared.wake.notify_one();
  }
};

// With the lock: whether a signal handler has raised (its exception stays set).
bool signal_raised() {
  const Locked lock;
  return PyErr_CheckSignals() != 0;
}

struct Streamed {
  std::string_view rest;
  CallControl& control;

  static long read(void* context, char* buffer, std::size_t size) {
    Streamed& self = *static_cast<Streamed*>(context);
    if (self.control.stop_requested()) return -1;
    const std::size_t count = std::min({size, stream_piece, self.rest.size()});
    std::memcpy(buffer, self.rest.data(), count);
    self.rest.remove_prefix(count);
    self.control.step();
    return static_cast<long>(count);
  }
};

}  // namespace

void CallControl::step() noexcept {
  const std::size_t done = steps_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (!seam_fires(Phase::run, done)) return;
  // The seam: the signal arrives now, and this thread does nothing more until
  // the watching thread has looked, so the test sees exactly where it stopped.
  std::raise(SIGINT);
  if (poke == nullptr) return;
  poke(poke_context);
  while (!signal_seen.load()) std::this_thread::yield();
}

heron::Outcome run_streamed(std::string_view input, CallControl& control) noexcept {
  Streamed streamed{input, control};
  return heron::run_case(&Streamed::read, &streamed);
}

void run_parallel(std::size_t count, unsigned threads, bool small, RunChunk run, void* context,
                  CallControl& control) {
  if (count == 0) return;
  if (count == 1 && small) {
    const Unlocked unlocked;
    run(context, 0, control);
    control.step();
    return;
  }
  Shared shared(count, run, context, control);
  control.poke = &Shared::poke;
  control.poke_context = &shared;
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  {
    const Unlocked unlocked;
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
      try {
        {
          const std::lock_guard<std::mutex> lock(shared.mutex);
          ++shared.running;
        }
        pool.emplace_back([&shared] { shared.work(); });
      } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        --shared.running;
        break;  // those started do the work
      }
    }
    if (pool.empty()) {
      // Not even one thread: the calling thread works, and looks at the end.
      control.poke = nullptr;
      ++shared.running;
      shared.work();
      if (signal_raised()) control.request_stop();
    }
    std::unique_lock<std::mutex> lock(shared.mutex);
    while (shared.running > 0) {
      shared.wake.wait_for(lock, watch_interval,
                           [&] { return shared.running == 0 || shared.poked; });
      const bool poked = shared.poked;
      shared.poked = false;
      if (shared.running == 0 && !poked) break;
      lock.unlock();
      if (signal_raised()) control.request_stop();
      if (poked) control.signal_seen = true;
      lock.lock();
    }
    lock.unlock();
    for (std::thread& thread : pool) thread.join();
  }
  control.poke = nullptr;
  if (control.stop_requested()) throw PythonError{};
}

}  // namespace heron::python
