// Runs the cases of one call on a pool of threads without the interpreter
// lock. The calling thread is one of the workers and, between its chunks,
// takes the lock briefly to see a Ctrl-C, which stops the whole call.
#pragma once

#include <cstddef>
#include <optional>

namespace heron::python {

// The number of threads for `threads` (None: one per processor); throws
// pybind11::value_error for a number below 1.
unsigned thread_count(std::optional<long> threads);

// A range of cases [begin, end) to run; called on any thread, without the lock.
using RunRange = void (*)(void* context, std::size_t begin, std::size_t end);

// Runs [0, count) in chunks on `threads` threads (fewer if the system refuses
// more). Called with the lock held; returns with it held. Throws
// pybind11::error_already_set when a signal handler raised (KeyboardInterrupt).
void run_parallel(std::size_t count, unsigned threads, RunRange run, void* context);

// Test seam: raises SIGINT in the calling thread after its `chunks`-th chunk
// of the next call (0 disarms), so that an interrupted run is reproduced
// exactly rather than by timing.
void arm_interrupt_after(unsigned chunks);

}  // namespace heron::python
