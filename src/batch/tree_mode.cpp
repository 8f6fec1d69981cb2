#include "batch/tree_mode.h"

#include <heron/heron.h>

#include <cstring>
#include <string>
#include <string_view>

#include "batch/ordered_pool.h"

namespace heron::batch {
namespace {

constexpr std::size_t folders_per_batch = 32;
constexpr std::size_t names_per_batch = 64 * 1024;

// A slot of the pool: folder names (each NUL-ended) and their outcomes.
struct FolderBatch {
  std::unique_ptr<char[]> names;
  std::size_t names_used = 0;
  std::size_t starts[folders_per_batch] = {};
  Outcome outcomes[folders_per_batch];
  std::size_t count = 0;

  const char* name(std::size_t i) const { return names.get() + starts[i]; }
};

// The report line without its CR LF; empty for a case that ended normally.
std::string_view report_text(const Outcome& outcome) {
  std::string_view line = outcome.report_bytes();
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  return line;
}

void run_batch(FolderBatch& batch) {
  for (std::size_t i = 0; i < batch.count; ++i) batch.outcomes[i] = run_in_folder(batch.name(i));
}

}  // namespace

struct TreeEngine::State {
  CaseSink sink;
  TreeSummary summary;
  OrderedPool<FolderBatch> pool;
  FolderBatch* current = nullptr;

  State(unsigned workers, CaseSink sink_in)
      : sink(std::move(sink_in)),
        pool(workers, 2 * static_cast<std::size_t>(workers) + 2, run_batch,
             [this](FolderBatch& batch) { return emit(batch); }) {}

  bool emit(const FolderBatch& batch) {
    for (std::size_t i = 0; i < batch.count; ++i) {
      const Outcome& outcome = batch.outcomes[i];
      ++summary.cases;
      if (outcome.status == 0) ++summary.successes;
      else ++summary.by_error[outcome.status & 0xFF];
      if (!sink(batch.name(i), outcome.status, report_text(outcome))) return false;
    }
    return true;
  }

  void send() {
    if (current == nullptr) return;
    if (current->count > 0) pool.submit(current);
    else pool.release(current);
    current = nullptr;
  }

  bool add(const std::string& folder) {
    const std::size_t size = folder.size() + 1;
    if (current != nullptr && (current->count == folders_per_batch || current->names_used + size > names_per_batch)) {
      send();
    }
    if (current == nullptr) {
      current = pool.acquire();
      if (current == nullptr) return false;
      if (!current->names) current->names = std::make_unique<char[]>(names_per_batch);
      current->count = current->names_used = 0;
    }
    if (size > names_per_batch) return true;  // no system opens a name this long; the walk reports it
    std::memcpy(current->names.get() + current->names_used, folder.c_str(), size);
    current->starts[current->count++] = current->names_used;
    current->names_used += size;
    return true;
  }
};

TreeEngine::TreeEngine(unsigned workers, CaseSink sink)
    : state_(std::make_unique<State>(workers, std::move(sink))) {}

TreeEngine::~TreeEngine() { state_->pool.finish(); }

bool TreeEngine::run(const std::filesystem::path& top, const WalkFailure& failure) {
  State& state = *state_;
  const auto visit = [&](const std::filesystem::path& folder) {
    const std::string name = folder.string();
    if (name.size() + 1 > names_per_batch) {
      failure(folder, std::make_error_code(std::errc::filename_too_long));
      return true;
    }
    return state.add(name);
  };
  const bool walked = walk_tree(top, visit, failure);
  state.send();
  state.pool.drain();
  return walked && !state.pool.stopped();
}

bool TreeEngine::finish() { return state_->pool.finish(); }

const TreeSummary& TreeEngine::summary() const { return state_->summary; }

std::string format_summary(const TreeSummary& summary) {
  std::string text = "cases: " + std::to_string(summary.cases) + "\n";
  text += "successes: " + std::to_string(summary.successes) + "\n";
  for (int number = 1; number < 256; ++number) {
    if (summary.by_error[number] == 0) continue;
    text += "error " + std::to_string(number) + ": " + std::to_string(summary.by_error[number]) + "\n";
  }
  return text;
}

}  // namespace heron::batch
