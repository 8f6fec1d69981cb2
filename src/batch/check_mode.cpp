/*
 * Compares one case folder against heron's run without writing anything: input.txt is fed to
 * run_case through read_source, then at most stored_room bytes of output.txt are read, and the
 * stored bytes and heron's output settle the comparison's kind. CheckSummary::count tallies each
 * kind through a table of member pointers, append_check_line writes one tab-separated line per
 * differing folder, and format_check_summary prints the totals. kind_names, counts and
 * Comparison::Kind share one order, and all three functions rely on it.
 */
#include "batch/check_mode.h"

#include <heron/heron.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/escape.h"
#include "batch/system.h"

namespace heron::batch {
namespace {

using Kind = Comparison::Kind;

// Context for read_source: the open input.txt and the error of a failed read.
struct Source {
  int fd;
  int error = 0;
  bool failed = false;
};

long read_source(void* context, char* buffer, std::size_t size) {
  auto& source = *static_cast<Source*>(context);
  const long got = sys::read_some(source.fd, buffer, size, source.error);
  // failed lets compare_folder report input.txt unreadable instead of comparing an outcome cut
  // short by the read error.
  if (got < 0) source.failed = true;
  return got;
}

void unreadable(Comparison& c, const char* file, int error) {
  c.kind = Kind::unreadable;
  c.unreadable_file = file;
  c.error = error;
}

}  // namespace

void compare_folder(const char* name, int folder, Outcome& outcome, Comparison& c) {
  c.kind = Kind::same;
  c.stored_present = false;
  c.stored_size = 0;
  // Reset first so that an unreadable return carries no earlier case's outcome.
  outcome = Outcome{};
  int error = 0;
  bool not_regular = false;
  // A FIFO, device or socket as input.txt is not waited on: unreadable, as
  // tree mode does not run it either.
  Source source{sys::open_regular_in(name, folder, "input.txt", true, error, not_regular)};
  if (source.fd < 0) return unreadable(c, "input.txt", error);
  // The case in memory, fed from input.txt as far as heron reads it.
  outcome = run_case(read_source, &source);
  sys::close_descriptor(source.fd);
  if (source.failed) return unreadable(c, "input.txt", source.error);
  // Only a regular file is read: a FIFO would wait for a writer for ever, a
  // device has no stored bytes to compare, and a link is not the folder's own.
  const int fd = sys::open_regular_in(name, folder, "output.txt", false, error, not_regular);
  // ENOENT from a regular file's open means no stored output; any other error, or a file of
  // another kind, is unreadable.
  if (fd < 0 && (not_regular || error != ENOENT)) return unreadable(c, "output.txt", error);
  if (fd >= 0) {
    c.stored_present = true;
    // stored_room is one byte past heron's longest output, so a longer file stops the loop full
    // and compares as changed without being read whole.
    while (c.stored_size < Comparison::stored_room) {
      const long got = sys::read_some(fd, c.stored + c.stored_size,
                                      Comparison::stored_room - c.stored_size, error);
      if (got < 0) {
        sys::close_descriptor(fd);
        return unreadable(c, "output.txt", error);
      }
      if (got == 0) break;
      c.stored_size += static_cast<std::size_t>(got);
    }
    sys::close_descriptor(fd);
  }
  const std::string_view stored(c.stored, c.stored_size);
  if (outcome.output_written) {
    c.kind = !c.stored_present                  ? Kind::missing
             : stored == outcome.output_bytes() ? Kind::same
                                                : Kind::changed;
  } else {
    c.kind = c.stored_present ? Kind::unexpected : Kind::same;
  }
}

namespace {

constexpr const char* kind_names[] = {"same", "changed", "missing", "unexpected", "unreadable"};
// Each kind's count, in the order of Comparison::Kind and kind_names.
constexpr std::uint64_t CheckSummary::*counts[] = {&CheckSummary::same, &CheckSummary::changed,
                                                   &CheckSummary::missing, &CheckSummary::unexpected,
                                                   &CheckSummary::unreadable};

}  // namespace

void CheckSummary::count(Comparison::Kind kind) {
  ++cases;
  // Indexes counts by the kind's value, so the member pointer for unexpected is the fourth entry.
  ++(this->*counts[static_cast<int>(kind)]);
}

void append_check_line(std::string& out, std::string_view folder, const Outcome& outcome,
                       const Comparison& c) {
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
    // A full buffer means more bytes may follow: the first sizeof(Outcome::output) are shown, then
    // "...".
    const bool longer = c.stored_size > sizeof(Outcome::output);
    append_quoted(out, std::string_view(c.stored, longer ? sizeof(Outcome::output) : c.stored_size));
    if (longer) out += "...";
  } else {
    out += "none";
  }
  out += "\theron ";
  if (outcome.output_written) {
    append_quoted(out, outcome.output_bytes());
  } else {
    out += "none (";
    out += result_line(outcome);
    out += ")";
  }
  out += '\n';
}

std::string format_check_summary(const CheckSummary& s) {
  std::string text = "cases: " + std::to_string(s.cases) + "\n";
  text += "same: " + std::to_string(s.same) + "\n";
  text += "differ: " + std::to_string(s.differ()) + "\n";
  // Starts at 1 because same is already printed; each nonzero differing kind follows, indented
  // under differ.
  for (std::size_t kind = 1; kind < std::size(counts); ++kind) {
    if (s.*counts[kind] != 0) {
      text += std::string("  ") + kind_names[kind] + ": " + std::to_string(s.*counts[kind]) + "\n";
    }
  }
  return text;
}

}  // namespace heron::batch
