#include "batch/tree_engine.h"

#include <heron/heron.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/ordered_ring.h"
#include "batch/tree_walk.h"

namespace heron::batch {
namespace {

constexpr std::size_t folders_per_batch = 32;
constexpr std::size_t names_per_batch = 64 * 1024;

// A slot of the ring: folder names (each NUL-ended) and their outcomes.
struct FolderBatch {
  std::unique_ptr<char[]> names{new char[names_per_batch]};  // left uninitialised
  std::size_t names_used = 0;
  std::size_t starts[folders_per_batch];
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

struct MakeBatch {
  std::unique_ptr<FolderBatch> operator()() const { return std::make_unique<FolderBatch>(); }
};

struct RunBatch {
  void operator()(FolderBatch& batch) const {
    for (std::size_t i = 0; i < batch.count; ++i) batch.outcomes[i] = run_in_folder(batch.name(i));
  }
};

// Counts each case and hands it to the sink; the sink's failure stops the
// ring and is kept. Called by one thread at a time, in walk order.
struct EmitBatch {
  CaseSink* sink;
  TreeSummary* summary;
  std::optional<Failure>* failure;
  bool operator()(const FolderBatch& batch) const {
    for (std::size_t i = 0; i < batch.count; ++i) {
      const Outcome& outcome = batch.outcomes[i];
      ++summary->cases;
      if (outcome.status == 0) {
        ++summary->successes;
      } else {
        ++summary->by_error[outcome.status & 0xFF];
      }
      *failure = sink->take(batch.name(i), outcome.status, report_text(outcome));
      if (*failure) return false;
    }
    return true;
  }
};

}  // namespace

struct TreeEngine::State {
  TreeSummary summary;
  std::optional<Failure> sink_failure;
  OrderedRing<FolderBatch, MakeBatch, RunBatch, EmitBatch> ring;
  FolderBatch* current = nullptr;  // the batch being gathered (the ring's next slot)

  State(unsigned threads, CaseSink& sink)
      : ring(threads <= 1 ? 0 : threads, 2 * static_cast<std::size_t>(threads) + 2, MakeBatch{},
             RunBatch{}, EmitBatch{&sink, &summary, &sink_failure}) {}

  void send() {
    if (current == nullptr || current->count == 0) return;
    current = nullptr;
    ring.submit();
  }

  bool add(const std::string& folder) {
    const std::size_t size = folder.size() + 1;
    if (current != nullptr &&
        (current->count == folders_per_batch || current->names_used + size > names_per_batch)) {
      send();
    }
    if (current == nullptr) {
      current = ring.next();
      if (current == nullptr) return false;
      current->count = current->names_used = 0;
    }
    std::memcpy(current->names.get() + current->names_used, folder.c_str(), size);
    current->starts[current->count++] = current->names_used;
    current->names_used += size;
    return true;
  }
};

TreeEngine::TreeEngine(unsigned threads, CaseSink& sink)
    : state_(std::make_unique<State>(threads, sink)) {}

TreeEngine::~TreeEngine() {
  static_cast<void>(finish());
}

std::optional<Failure> TreeEngine::run(const std::filesystem::path& top, const WalkFailed& failed) {
  State& state = *state_;
  const auto failure = [&](const std::filesystem::path& folder, std::error_code error) {
    failed(Failure{Failure::Action::read, Target::file(folder.string()), Failure::Reason::system,
                   error.value()});
  };
  const auto visit = [&](const std::filesystem::path& folder) {
    const std::string name = folder.string();
    if (name.size() + 1 > names_per_batch) {
      // No system opens a name this long.
      failure(folder, std::make_error_code(std::errc::filename_too_long));
      return true;
    }
    return state.add(name);
  };
  static_cast<void>(walk_tree(top, visit, failure));
  state.send();
  state.ring.drain();
  if (state.ring.stopped()) return state.sink_failure;
  return std::nullopt;
}

std::optional<Failure> TreeEngine::finish() {
  State& state = *state_;
  state.send();
  if (!state.ring.finish()) return state.sink_failure;
  return std::nullopt;
}

const TreeSummary& TreeEngine::summary() const {
  return state_->summary;
}

std::string format_summary(const TreeSummary& summary) {
  std::string text = "cases: " + std::to_string(summary.cases) + "\n";
  text += "successes: " + std::to_string(summary.successes) + "\n";
  for (int number = 1; number < 256; ++number) {
    if (summary.by_error[number] == 0) continue;
    text +=
        "error " + std::to_string(number) + ": " + std::to_string(summary.by_error[number]) + "\n";
  }
  return text;
}

}  // namespace heron::batch
