#include "batch/tree_mode.h"

#include <heron/heron.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/case_folder.h"
#include "batch/ordered_pool.h"

namespace heron::batch {
namespace {

constexpr std::size_t folders_per_batch = 32;
constexpr std::size_t names_per_batch = 64 * 1024;

// A slot of the pool: folder names (each NUL-ended), the descriptors the
// cases run in, and their outcomes.
struct FolderBatch {
  std::unique_ptr<char[]> names;
  std::size_t names_room = 0;
  std::size_t names_used = 0;
  std::size_t starts[folders_per_batch] = {};
  int folders[folders_per_batch] = {};
  InputKind kinds[folders_per_batch] = {};
  Outcome outcomes[folders_per_batch];
  std::size_t count = 0;
  std::atomic<std::size_t>* held = nullptr;  // the engine's count of folder descriptors

  const char* name(std::size_t i) const { return names.get() + starts[i]; }
};

// The report line without its CR LF; empty for a case that ended normally.
std::string_view report_text(const Outcome& outcome) {
  std::string_view line = outcome.report_bytes();
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  return line;
}

void run_batch(FolderBatch& batch) {
  for (std::size_t i = 0; i < batch.count; ++i) {
    // Asked as late as possible: a FIFO put in place after the walk would
    // otherwise hold a worker for ever.
    batch.kinds[i] = input_kind(batch.name(i), batch.folders[i]);
    if (batch.kinds[i] == InputKind::runnable) {
      batch.outcomes[i] = run_case_folder(batch.name(i), batch.folders[i]);
    }
    release_folder(batch.folders[i]);
    batch.folders[i] = -1;
  }
  batch.held->fetch_sub(batch.count);
}

}  // namespace

struct TreeEngine::State {
  CaseSink sink;
  TreeSummary summary;
  std::atomic<std::size_t> held{0};
  std::size_t budget;
  std::size_t per_batch;
  OrderedPool<FolderBatch> pool;
  FolderBatch* current = nullptr;
  TreeWalk walk;

  State(unsigned workers, CaseSink sink_in)
      : sink(std::move(sink_in)),
        budget(folder_descriptor_budget(workers)),
        per_batch(batch_size(budget, slot_count(workers))),
        pool(workers, slot_count(workers), run_batch,
             [this](FolderBatch& batch) { return emit(batch); }) {}

  static std::size_t slot_count(unsigned workers) { return 2 * static_cast<std::size_t>(workers) + 2; }
  // Every slot full stays within the descriptor budget where it can.
  static std::size_t batch_size(std::size_t budget, std::size_t slots) {
    const std::size_t fit = budget / slots;
    return fit < 1 ? 1 : fit > folders_per_batch ? folders_per_batch : fit;
  }

  bool emit(const FolderBatch& batch) {
    for (std::size_t i = 0; i < batch.count; ++i) {
      const Outcome& outcome = batch.outcomes[i];
      ++summary.cases;
      if (batch.kinds[i] != InputKind::runnable) {
        ++summary.not_run[static_cast<std::size_t>(batch.kinds[i])];
        std::string reason = "input.txt is ";
        reason += kind_words(batch.kinds[i]);
        if (!sink(batch.name(i), -1, reason)) return false;
        continue;
      }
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

  // Queues the case in `folder`, run in `descriptor` (taken: released once
  // the case ran, or now if the run stopped).
  bool add(std::string_view folder, int descriptor) {
    const std::size_t size = folder.size() + 1;
    if (current != nullptr && (current->count == per_batch || current->names_used + size > current->names_room)) {
      send();
    }
    // Past the budget, the cases queued so far finish (and let their
    // descriptors go) before another is held.
    if (held.load() >= budget) {
      send();
      pool.drain();
    }
    if (current == nullptr) {
      current = pool.acquire();
      if (current == nullptr) {
        release_folder(descriptor);
        return false;
      }
      current->count = current->names_used = 0;
      current->held = &held;
    }
    // A name longer than a batch's room (a very deep folder) gets a batch of
    // its own, with room for it.
    if (size > current->names_room) {
      current->names_room = size > names_per_batch ? size : names_per_batch;
      current->names = std::make_unique<char[]>(current->names_room);
    }
    std::memcpy(current->names.get() + current->names_used, folder.data(), folder.size());
    current->names[current->names_used + folder.size()] = '\0';
    current->starts[current->count] = current->names_used;
    current->folders[current->count] = descriptor;
    ++current->count;
    ++held;
    current->names_used += size;
    return true;
  }
};

TreeEngine::TreeEngine(unsigned workers, CaseSink sink)
    : state_(std::make_unique<State>(workers, std::move(sink))) {}

TreeEngine::~TreeEngine() { state_->pool.finish(); }

bool TreeEngine::run(const std::string& top, const WalkFailure& failure) {
  State& state = *state_;
  const auto visit = [&](const CaseFolder& folder) {
    int kept = keep_folder(folder.descriptor);
    if (kept < 0 && folder.descriptor >= 0) {
      // Out of descriptors after all (others of the process hold them): the
      // queued cases let theirs go, then once more.
      state.send();
      state.pool.drain();
      kept = keep_folder(folder.descriptor);
      if (kept < 0) {
        failure(folder.name, std::error_code(errno, std::generic_category()));
        return true;
      }
    }
    return state.add(folder.name, kept);
  };
  const bool walked = state.walk.walk(top, visit, failure);
  state.send();
  state.pool.drain();
  return walked && !state.pool.stopped();
}

bool TreeEngine::finish() { return state_->pool.finish(); }

const TreeSummary& TreeEngine::summary() const { return state_->summary; }

void TreeEngine::set_folder_hook(std::function<void(std::string_view folder)> hook) {
  state_->walk.set_folder_hook(std::move(hook));
}

std::string format_summary(const TreeSummary& summary) {
  std::string text = "cases: " + std::to_string(summary.cases) + "\n";
  text += "successes: " + std::to_string(summary.successes) + "\n";
  for (int number = 1; number < 256; ++number) {
    if (summary.by_error[number] == 0) continue;
    text += "error " + std::to_string(number) + ": " + std::to_string(summary.by_error[number]) + "\n";
  }
  for (std::size_t kind = 1; kind < input_kinds; ++kind) {
    if (summary.not_run[kind] == 0) continue;
    text += "not run, input.txt ";
    text += kind_words(static_cast<InputKind>(kind));
    text += ": " + std::to_string(summary.not_run[kind]) + "\n";
  }
  return text;
}

}  // namespace heron::batch
