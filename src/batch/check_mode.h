// --check --tree: each case folder against what heron would leave there,
// reading only: a stored output.txt must hold exactly heron's bytes, and a
// folder without one must be a case where heron leaves it untouched. Runs
// like tree mode (the same walk, several folders at once, results in walk
// order), but each case in memory from its input.txt, so nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "batch/failure.h"
#include "batch/line_engine.h"
#include "batch/tree_engine.h"

namespace heron::batch {

struct CheckSummary {
  std::uint64_t cases = 0;
  std::uint64_t same = 0;
  std::uint64_t changed = 0;     // output.txt holds other bytes than heron writes
  std::uint64_t missing = 0;     // heron writes output.txt; the folder has none
  std::uint64_t unexpected = 0;  // the folder has output.txt; heron's run ends before writing it
  std::uint64_t unreadable = 0;  // input.txt or output.txt could not be read
  [[nodiscard]] std::uint64_t differ() const { return changed + missing + unexpected + unreadable; }
};

class CheckEngine {
 public:
  // Each differing folder's line goes to `sink` (a line feed after each), in walk order.
  CheckEngine(unsigned threads, ResultSink& sink);
  ~CheckEngine();
  CheckEngine(const CheckEngine&) = delete;
  CheckEngine& operator=(const CheckEngine&) = delete;

  [[nodiscard]] std::optional<Failure> run(const std::filesystem::path& top,
                                           const WalkFailed& failed);
  [[nodiscard]] std::optional<Failure> finish();
  [[nodiscard]] const CheckSummary& summary() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

[[nodiscard]] std::string format_check_summary(const CheckSummary& summary);

}  // namespace heron::batch
