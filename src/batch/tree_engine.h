// Tree mode's engine: heron run in each case folder through the real
// platform layer, several folders at once, results handed on in walk order.
//
// Who does what: the caller's thread walks the trees and gathers case folders
// into batches (with one thread it also runs each batch itself); with more,
// worker threads run the batches from an ordered ring, and whichever finishes
// the batch next in order hands its cases to the sink, in walk order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/failure.h"

namespace heron::batch {

struct TreeSummary {
  std::uint64_t cases = 0;
  std::uint64_t successes = 0;
  std::uint64_t by_error[256] = {};  // cases ended with each error number
};

// Receives each finished case, in walk order: its folder, exit status and
// report line (without CR LF; empty after a success). A failure stops the run.
class CaseSink {
 public:
  virtual ~CaseSink() = default;
  [[nodiscard]] virtual std::optional<Failure> take(std::string_view folder, int status,
                                                    std::string_view report) = 0;
};

// A folder the walk could not read (the run goes on without it); called on
// the thread that called run().
using WalkFailed = std::function<void(const Failure&)>;

class TreeEngine {
 public:
  // `threads`: how many threads run cases, the caller's included when 1.
  TreeEngine(unsigned threads, CaseSink& sink);
  ~TreeEngine();
  TreeEngine(const TreeEngine&) = delete;
  TreeEngine& operator=(const TreeEngine&) = delete;

  // Runs every case folder of `top`; returns once all of them are done, so a
  // folder named under two tops never runs twice at once. The sink's failure
  // if it stopped the run.
  [[nodiscard]] std::optional<Failure> run(const std::filesystem::path& top,
                                           const WalkFailed& failed);
  [[nodiscard]] std::optional<Failure> finish();
  // Every case handed to the sink so far; complete after finish().
  [[nodiscard]] const TreeSummary& summary() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The summary as printed on standard output.
[[nodiscard]] std::string format_summary(const TreeSummary& summary);

}  // namespace heron::batch
