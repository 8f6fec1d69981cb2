// Line mode's engine: every line of the inputs is one case, its result one
// line of output, in input order whatever the number of threads.
//
// Who does what: the caller's thread reads the inputs into batches of lines
// with the library's line reader (heron/lines.h); with one thread it also
// runs each batch and hands its results to the sink itself, with more the
// batches go to that many workers through an ordered ring, and whichever
// worker finishes the batch next in order hands it (and the finished batches
// after it) to the sink. A line longer than a batch is run by the reader as
// it is read, so memory stays the same for any input and line length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <heron/heron.h>

#include "batch/failure.h"

namespace heron::batch {

// One input stream of line mode, named for messages by `target`.
class ByteSource {
 public:
  explicit ByteSource(Target target) : target_(std::move(target)) {}
  virtual ~ByteSource() = default;
  // Up to `size` bytes (at least one unless at the end); 0 at the end; -1 on
  // failure with the system's error number in `error`.
  virtual long read(char* buffer, std::size_t size, int& error) = 0;
  [[nodiscard]] const Target& target() const { return target_; }

 private:
  Target target_;
};

// Receives the results of consecutive cases (each line ended by LF), `cases`
// of them, and how many input bytes the reader had taken when it sent them.
// A failure stops the run and is what feed() and finish() then return.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  [[nodiscard]] virtual std::optional<Failure> take(std::string_view lines, std::size_t cases,
                                                    std::uint64_t input_bytes) = 0;
};

// A case's record in place of its result line (the check and trace modes):
// writes at most LineLimits::result_room bytes to `out` and returns the count.
// `input` is the line; for a line too long for a batch, only its first
// batch_bytes, with `streamed` the outcome of the whole line's run (else null).
// `scratch` is the batch's working space (LineLimits::scratch_room bytes),
// used by one thread at a time.
using CaseFormat = std::size_t (*)(std::string_view input, const Outcome* streamed, char* out,
                                   void* scratch);

struct LineLimits {
  std::size_t batch_bytes = 32 * 1024;  // also the longest line run from a batch
  std::size_t batch_lines = 1024;
  CaseFormat format = nullptr;  // null: the result line and a line feed
  std::size_t result_room = result_line_room;
  // A format's working space (a trace), made once with each batch by
  // make_scratch (placement new at an address aligned for any scalar), so
  // that no case allocates and no thread keeps a copy of its own.
  std::size_t scratch_room = 0;
  void (*make_scratch)(void* at) = nullptr;
};

// The limits of plain line mode for `threads`. With workers, each batch is
// a hand-over between threads (a wake-up, and the handing on of its results),
// so batches are larger: at 1,024 lines a batch, -j 4 spent 1.12 x the
// processor time of four -j 1 processes on the same lines split four ways
// (bench/lines/kinds.sh). With one thread nothing is handed over and the
// batch only bounds the reader's memory. A batch's buffers are batch_bytes
// plus batch_lines x (result_room + 16) bytes and a mode's scratch_room,
// 2 x threads + 2 of them.
inline LineLimits line_mode_limits(unsigned threads) {
  LineLimits limits;
  if (threads > 1) {
    limits.batch_bytes = 256 * 1024;
    limits.batch_lines = 8192;
  }
  return limits;
}

class LineEngine {
 public:
  // `threads`: how many threads run cases, the caller's included when 1.
  LineEngine(unsigned threads, LineLimits limits, ResultSink& sink);
  ~LineEngine();
  LineEngine(const LineEngine&) = delete;
  LineEngine& operator=(const LineEngine&) = delete;

  // Reads `source` to its end; each line is a case, the last one even without
  // its line feed. A read failure (the incomplete line at it is not run) or
  // the sink's failure, which stops the run.
  [[nodiscard]] std::optional<Failure> feed(ByteSource& source);
  // Sends what is left and waits for every result: the sink's failure if any.
  [[nodiscard]] std::optional<Failure> finish();
  // True once the sink has failed: nothing more is run.
  [[nodiscard]] bool stopped() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace heron::batch
