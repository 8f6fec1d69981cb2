// Runs the chunks of one call on threads without the interpreter lock while
// the calling thread watches for Ctrl-C, so that a KeyboardInterrupt arrives
// within milliseconds whatever the chunks hold.
#pragma once

#include <heron/heron.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace heron::python {

// What the threads of one call share: whether to stop (a signal handler
// raised), and a count of steps (chunks run, pieces of a long case read) for
// the test seam.
class CallControl {
 public:
  bool stop_requested() const noexcept { return stop_.load(std::memory_order_relaxed); }
  void request_stop() noexcept { stop_.store(true, std::memory_order_relaxed); }
  // A step is done; with the interrupt seam armed, the step it names raises
  // SIGINT and waits until the watching thread has seen it.
  void step() noexcept;
  std::size_t steps() const noexcept { return steps_.load(std::memory_order_relaxed); }

  // Set by run_parallel: wakes the watching thread at once.
  void (*poke)(void* context) = nullptr;
  void* poke_context = nullptr;
  std::atomic<bool> signal_seen{false};

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> steps_{0};
};

// Chunk `index` of a call; called on any thread, without the lock.
using RunChunk = void (*)(void* context, std::size_t index, CallControl& control);

// Runs chunks [0, count) on up to `threads` threads (fewer if the system
// refuses more). Called with the lock held; returns with it held. A call whose
// one chunk is `small` runs on the calling thread; otherwise the calling
// thread only waits, checking for signals every few milliseconds. Throws
// PythonError when a signal handler raised.
void run_parallel(std::size_t count, unsigned threads, bool small, RunChunk run, void* context,
                  CallControl& control);

// Cases longer than this are streamed; the program reads a megabyte of
// separators in about a millisecond, so a piece is a short wait for a stop.
inline constexpr std::size_t stream_above = std::size_t{4} << 20;
inline constexpr std::size_t stream_piece = std::size_t{1} << 20;

// run_case on a case streamed in pieces, so that a stop request ends it
// early (the result is then meaningless).
heron::Outcome run_streamed(std::string_view input, CallControl& control) noexcept;

// run_case, but a case longer than a few megabytes is streamed (run_streamed).
// Inline: the short case, nearly every one, costs no call of its own.
inline heron::Outcome run_watched(std::string_view input, CallControl& control) noexcept {
  if (input.size() <= stream_above) return heron::run_case(input);
  return run_streamed(input, control);
}

}  // namespace heron::python
