#include "parallel_run.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace heron::python {
namespace {

// Small enough to spread a call over the threads and to see a Ctrl-C within
// milliseconds, large enough that taking the next chunk costs nothing.
constexpr std::size_t max_chunk = 2048;
constexpr auto signal_check_interval = std::chrono::milliseconds(20);

std::atomic<unsigned> interrupt_after{0};

struct Shared {
  std::size_t count;
  std::size_t chunk;
  RunRange run;
  void* context;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};

  // One chunk; false when none is left.
  bool run_next() {
    if (stop.load(std::memory_order_relaxed)) return false;
    const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
    if (begin >= count) return false;
    run(context, begin, std::min(begin + chunk, count));
    return true;
  }
};

// With the lock: whether a signal handler has raised (its exception stays set).
bool signal_raised() {
  py::gil_scoped_acquire lock;
  return PyErr_CheckSignals() != 0;
}

}  // namespace

unsigned thread_count(std::optional<long> threads) {
  if (!threads) return std::max(1u, std::thread::hardware_concurrency());
  if (*threads < 1) throw py::value_error("threads must be at least 1, or None");
  return static_cast<unsigned>(std::min(*threads, 1024L));
}

void arm_interrupt_after(unsigned chunks) { interrupt_after.store(chunks); }

void run_parallel(std::size_t count, unsigned threads, RunRange run, void* context) {
  if (count == 0) return;
  Shared shared{count, std::clamp<std::size_t>(count / (std::size_t{threads} * 8), 1, max_chunk),
                run, context};
  const std::size_t chunks = (count + shared.chunk - 1) / shared.chunk;
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, chunks));
  unsigned seam = interrupt_after.exchange(0);
  {
    py::gil_scoped_release unlocked;
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (unsigned i = 1; i < workers; ++i) {
      try {
        pool.emplace_back([&shared] { while (shared.run_next()) {} });
      } catch (const std::system_error&) {
        break;  // the calling thread and those started do the work
      }
    }
    auto last_check = std::chrono::steady_clock::now();
    while (shared.run_next()) {
      bool check_now = false;
      if (seam != 0 && --seam == 0) {
        std::raise(SIGINT);
        check_now = true;
      }
      const auto now = std::chrono::steady_clock::now();
      if (check_now || now - last_check >= signal_check_interval) {
        last_check = now;
        if (signal_raised()) shared.stop = true;
      }
    }
    for (std::thread& thread : pool) thread.join();
  }
  if (shared.stop) throw py::error_already_set();
}

}  // namespace heron::python
