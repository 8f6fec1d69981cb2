// Line mode: every line of the inputs is one case, its result one line of
// output, in input order whatever the number of workers. Lines are gathered
// into fixed batches that the workers run; a line longer than a batch is run
// as it is read, through the library's streaming entry, so memory stays the
// same for any input and any line length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace heron::batch {

// One input stream of line mode.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes (at least one unless at the end); 0 at the end; -1 on
  // failure with the system's error number in `error`.
  virtual long read(char* buffer, std::size_t size, int& error) = 0;
};

struct LineLimits {
  std::size_t batch_bytes = 32 * 1024;  // also the longest line run from a batch
  std::size_t batch_lines = 1024;
};

// Receives the results of consecutive cases (each line ended by LF), `cases`
// of them, and how many input bytes the reader had taken when it sent them.
// False stops the run.
using ResultSink = std::function<bool(std::string_view lines, std::size_t cases, std::uint64_t input_bytes)>;

class LineEngine {
 public:
  LineEngine(unsigned workers, LineLimits limits, ResultSink sink);
  ~LineEngine();
  LineEngine(const LineEngine&) = delete;
  LineEngine& operator=(const LineEngine&) = delete;

  // Reads `source` to its end; each line is a case, the last one even without
  // its line feed. False when reading failed (`error` says why; an incomplete
  // line at the failure is not run) or the output stopped the run.
  bool feed(ByteSource& source, int& error);
  // Sends what is left and waits for every result. False if the sink failed.
  bool finish();
  bool stopped() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace heron::batch
