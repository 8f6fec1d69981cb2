// Tree mode: heron run in each case folder through the real platform layer,
// several folders at once, results handed on in walk order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "batch/case_folder.h"
#include "batch/tree_walk.h"

namespace heron::batch {

struct TreeSummary {
  std::uint64_t cases = 0;
  std::uint64_t successes = 0;
  std::uint64_t by_error[256] = {};  // cases ended with each error number
  std::uint64_t not_run[input_kinds] = {};  // cases not run, by the kind of their input.txt
};

// One finished case, in walk order: its folder, exit status and report line
// (without CR LF; empty after a success); for a case not run, status -1 and
// the reason ("input.txt is a FIFO"). False stops the run.
using CaseSink = std::function<bool(std::string_view folder, int status, std::string_view report)>;

class TreeEngine {
 public:
  TreeEngine(unsigned workers, CaseSink sink);
  ~TreeEngine();
  TreeEngine(const TreeEngine&) = delete;
  TreeEngine& operator=(const TreeEngine&) = delete;

  // Runs every case folder of `top` not run already by this engine (a folder
  // under two tops runs once); returns once all of them are done. False when
  // the sink stopped the run.
  bool run(const std::string& top, const WalkFailure& failure);
  bool finish();
  const TreeSummary& summary() const;
  // The walk's test seam (TreeWalk::set_folder_hook).
  void set_folder_hook(std::function<void(std::string_view folder)> hook);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The summary as printed on standard output.
std::string format_summary(const TreeSummary& summary);

}  // namespace heron::batch
