#include "batch/check_mode.h"

#include <heron/heron.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/escape.h"
#include "batch/ordered_ring.h"
#include "batch/system.h"
#include "batch/tree_walk.h"

namespace heron::batch {
namespace {

constexpr std::size_t folders_per_batch = 32;
constexpr std::size_t names_per_batch = 64 * 1024;
// Longer than any output.txt heron writes: a longer file differs anyway.
constexpr std::size_t stored_room = sizeof(Outcome::output) + 1;

enum class Kind : unsigned char { same, changed, missing, unexpected, unreadable };

struct Checked {
  Kind kind;
  Outcome outcome;
  bool stored_present;
  std::size_t stored_size;
  char stored[stored_room];
  const char* unreadable_file;  // "input.txt" or "output.txt"
  int error;                    // the system's, or 0: not a regular file
};

struct FolderBatch {
  std::unique_ptr<char[]> names{new char[names_per_batch]};
  std::size_t names_used = 0;
  std::size_t starts[folders_per_batch];
  Checked checked[folders_per_batch];
  std::size_t count = 0;
  std::string lines;  // the differing folders' lines, made by the worker

  const char* name(std::size_t i) const { return names.get() + starts[i]; }
};

struct Descriptor {
  int fd;
  int error = 0;
  bool failed = false;
};

long read_descriptor(void* context, char* buffer, std::size_t size) {
  auto& d = *static_cast<Descriptor*>(context);
  const long got = sys::read_some(d.fd, buffer, size, d.error);
  if (got < 0) d.failed = true;
  return got;
}

std::string in_folder(const char* folder, const char* file) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + file;
}

void check_folder(const char* folder, Checked& c) {
  c = Checked{};
  c.kind = Kind::unreadable;
  int error = 0;
  const std::string input = in_folder(folder, "input.txt");
  // A FIFO, device or socket as input.txt is not waited on: unreadable, as
  // tree mode does not run it either.
  bool not_regular = false;
  Descriptor source{sys::open_regular_for_reading(input.c_str(), error, not_regular)};
  if (source.fd < 0) {
    c.unreadable_file = "input.txt";
    c.error = error;
    return;
  }
  // The case in memory, fed from input.txt as far as heron reads it.
  c.outcome = run_case(read_descriptor, &source);
  sys::close_descriptor(source.fd);
  if (source.failed) {
    c.unreadable_file = "input.txt";
    c.error = source.error;
    return;
  }
  const std::string output = in_folder(folder, "output.txt");
  // Only a regular file is read: a FIFO would wait for a writer for ever, and
  // a device has no stored bytes to compare.
  const int fd = sys::open_regular_for_reading(output.c_str(), error, not_regular);
  if (fd < 0 && (not_regular || error != ENOENT)) {
    c.unreadable_file = "output.txt";
    c.error = error;
    return;
  }
  if (fd >= 0) {
    c.stored_present = true;
    while (c.stored_size < stored_room) {
      const long got =
          sys::read_some(fd, c.stored + c.stored_size, stored_room - c.stored_size, error);
      if (got < 0) {
        sys::close_descriptor(fd);
        c.unreadable_file = "output.txt";
        c.error = error;
        return;
      }
      if (got == 0) break;
      c.stored_size += static_cast<std::size_t>(got);
    }
    sys::close_descriptor(fd);
  }
  const std::string_view stored(c.stored, c.stored_size);
  if (c.outcome.output_written) {
    c.kind = !c.stored_present                    ? Kind::missing
             : stored == c.outcome.output_bytes() ? Kind::same
                                                  : Kind::changed;
  } else {
    c.kind = c.stored_present ? Kind::unexpected : Kind::same;
  }
}

void append_bytes(std::string& out, std::string_view bytes, bool longer) {
  append_quoted(out, bytes);
  if (longer) out += "...";
}

constexpr const char* kind_names[] = {"same", "changed", "missing", "unexpected", "unreadable"};

// A differing folder's line: the folder (escaped as in the report), the kind,
// the stored bytes and heron's, tab-separated.
void append_line(std::string& out, const char* folder, const Checked& c) {
  append_escaped_name(out, folder);
  out += '\t';
  out += kind_names[static_cast<int>(c.kind)];
  out += '\t';
  if (c.kind == Kind::unreadable) {
    out += c.unreadable_file;
    out += ": ";
    out += c.error != 0 ? sys::error_text(c.error) : "not a regular file";
    out += '\n';
    return;
  }
  out += "stored ";
  if (c.stored_present) {
    const bool longer = c.stored_size > sizeof(Outcome::output);
    append_bytes(out, std::string_view(c.stored, longer ? sizeof(Outcome::output) : c.stored_size),
                 longer);
  } else {
    out += "none";
  }
  out += "\theron ";
  if (c.outcome.output_written) {
    append_bytes(out, c.outcome.output_bytes(), false);
  } else {
    out += "none (";
    out += result_line(c.outcome);
    out += ")";
  }
  out += '\n';
}

struct MakeBatch {
  std::unique_ptr<FolderBatch> operator()() const { return std::make_unique<FolderBatch>(); }
};

struct RunBatch {
  void operator()(FolderBatch& batch) const {
    batch.lines.clear();
    for (std::size_t i = 0; i < batch.count; ++i) {
      check_folder(batch.name(i), batch.checked[i]);
      if (batch.checked[i].kind != Kind::same)
        append_line(batch.lines, batch.name(i), batch.checked[i]);
    }
  }
};

struct EmitBatch {
  ResultSink* sink;
  CheckSummary* summary;
  std::optional<Failure>* failure;
  bool operator()(const FolderBatch& batch) const {
    for (std::size_t i = 0; i < batch.count; ++i) {
      ++summary->cases;
      switch (batch.checked[i].kind) {
        case Kind::same:
          ++summary->same;
          break;
        case Kind::changed:
          ++summary->changed;
          break;
        case Kind::missing:
          ++summary->missing;
          break;
        case Kind::unexpected:
          ++summary->unexpected;
          break;
        case Kind::unreadable:
          ++summary->unreadable;
          break;
      }
    }
    *failure = sink->take(batch.lines, batch.count, 0);
    return !failure->has_value();
  }
};

}  // namespace

struct CheckEngine::State {
  CheckSummary summary;
  std::optional<Failure> sink_failure;
  OrderedRing<FolderBatch, MakeBatch, RunBatch, EmitBatch> ring;
  FolderBatch* current = nullptr;
  // One walk for every top, so that a folder is checked once however the tops overlap.
  TreeWalk walk;

  State(unsigned threads, ResultSink& sink)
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

CheckEngine::CheckEngine(unsigned threads, ResultSink& sink)
    : state_(std::make_unique<State>(threads, sink)) {}

CheckEngine::~CheckEngine() {
  static_cast<void>(finish());
}

std::optional<Failure> CheckEngine::run(const std::filesystem::path& top,
                                        const WalkFailed& failed) {
  State& state = *state_;
  const auto failure = [&](std::string_view folder, std::error_code error) {
    failed(Failure{Failure::Action::read, Target::file(std::string(folder)), Failure::Reason::system,
                   error.value()});
  };
  const auto visit = [&](const CaseFolder& folder) {
    const std::string name(folder.name);
    if (name.size() + 1 > names_per_batch) {
      failure(folder.name, std::make_error_code(std::errc::filename_too_long));
      return true;
    }
    return state.add(name);
  };
  static_cast<void>(state.walk.walk(top.string(), visit, failure));
  state.send();
  state.ring.drain();
  if (state.ring.stopped()) return state.sink_failure;
  return std::nullopt;
}

std::optional<Failure> CheckEngine::finish() {
  State& state = *state_;
  state.send();
  if (!state.ring.finish()) return state.sink_failure;
  return std::nullopt;
}

const CheckSummary& CheckEngine::summary() const {
  return state_->summary;
}

std::string format_check_summary(const CheckSummary& s) {
  std::string text = "cases: " + std::to_string(s.cases) + "\n";
  text += "same: " + std::to_string(s.same) + "\n";
  text += "differ: " + std::to_string(s.differ()) + "\n";
  const std::pair<const char*, std::uint64_t> kinds[] = {{"changed", s.changed},
                                                         {"missing", s.missing},
                                                         {"unexpected", s.unexpected},
                                                         {"unreadable", s.unreadable}};
  for (const auto& [name, count] : kinds) {
    if (count != 0) text += std::string("  ") + name + ": " + std::to_string(count) + "\n";
  }
  return text;
}

}  // namespace heron::batch
