// The one tree runner of tree mode and of --check: each case folder of the
// walk, held by its descriptor, gets the run's action (heron run there
// through the real platform layer, or the folder compared with what heron
// would leave), several folders at once, results handed on in walk order.
//
// Who does what: the caller's thread walks the trees and gathers case folders
// into batches (with one thread it also runs each batch itself); with more,
// worker threads run the batches from an ordered ring, and whichever finishes
// the batch next in order hands its cases to the sink, in walk order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/case_folder.h"
#include "batch/check_mode.h"
#include "batch/failure.h"

namespace heron::batch {

struct TreeSummary {
  std::uint64_t cases = 0;
  std::uint64_t successes = 0;
  std::uint64_t by_error[256] = {};          // cases ended with each error number
  std::uint64_t not_run[folder_kinds] = {};  // cases not run, by what their files are
};

// What the runner does in each case folder.
enum class TreeAction {
  run,    // heron run there (tree mode)
  check,  // compared with what heron would leave there, writing nothing (--check)
};

// A case as the sink receives it, in walk order.
struct FinishedCase {
  std::string_view folder;
  FolderKind kind;               // run: runnable, else why the case was not run
  const Outcome& outcome;        // heron's: run in the folder, or in memory (check)
  const Comparison* comparison;  // check: the stored output against heron's; run: null
  // The exit status (-1 for a case not run) and the report line without its
  // CR LF (empty after a success; why, for a case not run).
  [[nodiscard]] int status() const;
  [[nodiscard]] std::string_view report() const;
};

// Receives each finished case; a failure stops the run.
class CaseSink {
 public:
  virtual ~CaseSink() = default;
  [[nodiscard]] virtual std::optional<Failure> take(const FinishedCase& finished) = 0;
};

// A folder the walk could not read (the run goes on without it); called on
// the thread that called run().
using WalkFailed = std::function<void(const Failure&)>;

class TreeEngine {
 public:
  // `threads`: how many threads run cases, the caller's included when 1.
  TreeEngine(unsigned threads, CaseSink& sink, TreeAction action = TreeAction::run);
  ~TreeEngine();
  TreeEngine(const TreeEngine&) = delete;
  TreeEngine& operator=(const TreeEngine&) = delete;

  // Runs every case folder of `top` that this engine has not run already (a
  // folder under two tops runs once); returns once all of them are done. The
  // sink's failure if it stopped the run.
  [[nodiscard]] std::optional<Failure> run(const std::string& top, const WalkFailed& failed);
  [[nodiscard]] std::optional<Failure> finish();
  // Every case handed to the sink so far; complete after finish(). The run's
  // (TreeAction::run) or the check's.
  [[nodiscard]] const TreeSummary& summary() const;
  [[nodiscard]] const CheckSummary& check_summary() const;
  // The walk's test seam (TreeWalk::set_folder_hook).
  void set_folder_hook(std::function<void(std::string_view folder)> hook);
  // A seam for tests: called with each case's folder after its files' kinds
  // were asked and before the case runs, on the thread that runs it.
  // Set before the first run().
  void set_run_hook(std::function<void(std::string_view folder)> hook);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The summary as printed on standard output.
[[nodiscard]] std::string format_summary(const TreeSummary& summary);

}  // namespace heron::batch
