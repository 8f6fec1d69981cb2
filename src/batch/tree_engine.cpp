#include "batch/tree_engine.h"

#include <heron/heron.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/case_folder.h"
#include "batch/ordered_ring.h"
#include "batch/tree_walk.h"

namespace heron::batch {
namespace {

constexpr std::size_t folders_per_batch = 32;
constexpr std::size_t names_per_batch = 64 * 1024;

// A slot of the ring: folder names (each NUL-ended), the descriptors the
// cases run in, the kinds of their inputs, and their outcomes.
struct FolderBatch {
  std::unique_ptr<char[]> names{new char[names_per_batch]};  // left uninitialised
  std::size_t names_room = names_per_batch;
  std::size_t names_used = 0;
  std::size_t starts[folders_per_batch];
  int folders[folders_per_batch];
  FolderKind kinds[folders_per_batch];
  bool
      plain[folders_per_batch];  // the walk saw a regular input.txt, and output.txt regular or none
  Outcome outcomes[folders_per_batch];
  Comparison comparisons[folders_per_batch];  // --check's
  std::size_t count = 0;
  std::atomic<std::size_t>* held = nullptr;  // the engine's count of folder descriptors

  FolderBatch() = default;
  FolderBatch(const FolderBatch&) = delete;
  FolderBatch& operator=(const FolderBatch&) = delete;
  // A batch the ring never ran (it stopped) still lets its descriptors go.
  ~FolderBatch() {
    for (std::size_t i = 0; i < count; ++i) release_folder(folders[i]);
  }

  const char* name(std::size_t i) const { return names.get() + starts[i]; }
};

struct MakeBatch {
  std::unique_ptr<FolderBatch> operator()() const { return std::make_unique<FolderBatch>(); }
};

struct RunBatch {
  const std::function<void(std::string_view)>* hook;  // the test seam, or empty
  TreeAction action;
  void operator()(FolderBatch& batch) const {
#ifndef _WIN32
    // heron-batch ignores SIGPIPE and SIGXFSZ already; blocked once for the
    // batch, they cost its writes no calls of their own.
    const WriteSignalsBlocked blocked;
#endif
    for (std::size_t i = 0; i < batch.count; ++i) {
      if (action == TreeAction::check) {
        if (*hook) (*hook)(batch.name(i));
        batch.kinds[i] = FolderKind::runnable;
        compare_folder(batch.name(i), batch.folders[i], batch.outcomes[i], batch.comparisons[i]);
      } else {
        run_folder(batch, i);
      }
      release_folder(batch.folders[i]);
      batch.folders[i] = -1;
    }
    batch.held->fetch_sub(batch.count);
  }

  void run_folder(FolderBatch& batch, std::size_t i) const {
    // Files the walk saw as plain are not asked again: should a FIFO, a
    // device or a link have been put in place since, the run refuses it
    // untouched (error 21), and is asked then.
    batch.kinds[i] =
        batch.plain[i] ? FolderKind::runnable : folder_kind(batch.name(i), batch.folders[i]);
    if (*hook) (*hook)(batch.name(i));
    if (batch.kinds[i] != FolderKind::runnable) return;
    batch.outcomes[i] = run_case_folder(batch.name(i), batch.folders[i]);
    if (batch.outcomes[i].status == refused_input_status) {
      batch.kinds[i] = folder_kind(batch.name(i), batch.folders[i]);
    }
  }
};

// Counts each case and hands it to the sink; the sink's failure stops the
// ring and is kept. Called by one thread at a time, in walk order.
struct EmitBatch {
  CaseSink* sink;
  TreeAction action;
  TreeSummary* summary;
  CheckSummary* check_summary;
  std::optional<Failure>* failure;
  bool operator()(const FolderBatch& batch) const {
    for (std::size_t i = 0; i < batch.count; ++i) {
      const Outcome& outcome = batch.outcomes[i];
      const FolderKind kind = batch.kinds[i];
      if (action == TreeAction::check) {
        check_summary->count(batch.comparisons[i].kind);
      } else {
        ++summary->cases;
        if (kind != FolderKind::runnable) {
          ++summary->not_run[static_cast<std::size_t>(kind)];
        } else if (outcome.status == 0) {
          ++summary->successes;
        } else {
          ++summary->by_error[outcome.status & 0xFF];
        }
      }
      *failure =
          sink->take(FinishedCase{batch.name(i), kind, outcome,
                                  action == TreeAction::check ? &batch.comparisons[i] : nullptr});
      if (*failure) return false;
    }
    return true;
  }
};

}  // namespace

struct TreeEngine::State {
  std::function<void(std::string_view)> run_hook;  // before the ring, which refers to it
  TreeSummary summary;
  CheckSummary check_summary;
  std::optional<Failure> sink_failure;
  std::atomic<std::size_t> held{0};
  std::size_t budget;
  std::size_t per_batch;
  OrderedRing<FolderBatch, MakeBatch, RunBatch, EmitBatch> ring;
  FolderBatch* current = nullptr;  // the batch being gathered (the ring's next slot)
  TreeWalk walk;

  State(unsigned threads, CaseSink& sink, TreeAction action)
      : budget(folder_descriptor_budget(threads)),
        per_batch(batch_size(budget, slot_count(threads))),
        ring(threads <= 1 ? 0 : threads, slot_count(threads), MakeBatch{},
             RunBatch{&run_hook, action},
             EmitBatch{&sink, action, &summary, &check_summary, &sink_failure}) {}

  static std::size_t slot_count(unsigned threads) {
    return threads <= 1 ? 1 : 2 * static_cast<std::size_t>(threads) + 2;
  }
  // Every slot full stays within the descriptor budget where it can.
  static std::size_t batch_size(std::size_t budget, std::size_t slots) {
    const std::size_t fit = budget / slots;
    return fit < 1 ? 1 : fit > folders_per_batch ? folders_per_batch : fit;
  }

  void send() {
    if (current == nullptr || current->count == 0) return;
    current = nullptr;
    ring.submit();
  }

  // Past the budget, the cases queued so far run (and let their descriptors
  // go) before another is held.
  void make_room() {
    if (held.load() < budget) return;
    send();
    ring.drain();
  }

  // Queues the case in `folder`, to run in `descriptor` (taken: released once
  // the case ran, or now if the run has stopped).
  bool add(std::string_view folder, int descriptor, bool plain) {
    const std::size_t size = folder.size() + 1;
    if (current != nullptr &&
        (current->count == per_batch || current->names_used + size > current->names_room)) {
      send();
    }
    if (current == nullptr) {
      current = ring.next();
      if (current == nullptr) {
        release_folder(descriptor);
        return false;
      }
      current->count = current->names_used = 0;
      current->held = &held;
    }
    // A name longer than a batch's room (a folder past the path limit) gets
    // room of its own.
    if (size > current->names_room) {
      current->names.reset(new char[size]);
      current->names_room = size;
    }
    std::memcpy(current->names.get() + current->names_used, folder.data(), folder.size());
    current->names[current->names_used + folder.size()] = '\0';
    current->starts[current->count] = current->names_used;
    current->folders[current->count] = descriptor;
    current->plain[current->count] = plain;
    ++current->count;
    ++held;
    current->names_used += size;
    return true;
  }
};

TreeEngine::TreeEngine(unsigned threads, CaseSink& sink, TreeAction action)
    : state_(std::make_unique<State>(threads, sink, action)) {}

TreeEngine::~TreeEngine() {
  static_cast<void>(finish());
}

std::optional<Failure> TreeEngine::run(const std::string& top, const WalkFailed& failed) {
  State& state = *state_;
  const auto failure = [&](std::string_view folder, std::error_code error) {
    failed(Failure::reading(Target::file(std::string(folder)), error.value()));
  };
  const auto visit = [&](CaseFolder& folder) {
    state.make_room();
    int kept = folder.take();
    if (kept < 0) kept = keep_folder(folder.descriptor);
    if (kept < 0 && folder.descriptor >= 0) {
      // Out of descriptors after all (others of the process hold them): the
      // queued cases let theirs go, then once more.
      const int error = errno;
      state.send();
      state.ring.drain();
      kept = keep_folder(folder.descriptor);
      if (kept < 0) {
        failure(folder.name, std::error_code(error, std::generic_category()));
        return true;
      }
    }
    return state.add(folder.name, kept, folder.input_regular && folder.output_plain);
  };
  static_cast<void>(state.walk.walk(top, visit, failure));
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

void TreeEngine::set_folder_hook(std::function<void(std::string_view folder)> hook) {
  state_->walk.set_folder_hook(std::move(hook));
}

void TreeEngine::set_run_hook(std::function<void(std::string_view folder)> hook) {
  state_->run_hook = std::move(hook);
}

const TreeSummary& TreeEngine::summary() const {
  return state_->summary;
}

const CheckSummary& TreeEngine::check_summary() const {
  return state_->check_summary;
}

int FinishedCase::status() const {
  return kind == FolderKind::runnable ? outcome.status : -1;
}

std::string_view FinishedCase::report() const {
  if (kind != FolderKind::runnable) return not_run_reason(kind);
  std::string_view line = outcome.report_bytes();
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  return line;
}

std::string format_summary(const TreeSummary& summary) {
  std::string text = "cases: " + std::to_string(summary.cases) + "\n";
  text += "successes: " + std::to_string(summary.successes) + "\n";
  for (int number = 1; number < 256; ++number) {
    if (summary.by_error[number] == 0) continue;
    text +=
        "error " + std::to_string(number) + ": " + std::to_string(summary.by_error[number]) + "\n";
  }
  for (std::size_t kind = 1; kind < folder_kinds; ++kind) {
    if (summary.not_run[kind] == 0) continue;
    text += "not run, ";
    text += kind_words(static_cast<FolderKind>(kind));
    text += ": " + std::to_string(summary.not_run[kind]) + "\n";
  }
  return text;
}

}  // namespace heron::batch
