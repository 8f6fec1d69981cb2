// --check --tree's comparing action: a case folder against what heron would
// leave there, reading only. A stored output.txt must hold exactly heron's
// bytes, and a folder without one must be a case where heron leaves it
// untouched. Tree mode's runner walks the trees and calls it for each case
// folder in place of running heron there; heron runs in memory from the
// folder's input.txt, so nothing is written.
#pragma once

#include <heron/heron.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace heron::batch {

struct Comparison {
  enum class Kind : unsigned char { same, changed, missing, unexpected, unreadable };
  // Longer than any output.txt heron writes: a longer file differs anyway.
  static constexpr std::size_t stored_room = sizeof(Outcome::output) + 1;
  Kind kind = Kind::same;
  bool stored_present = false;
  std::size_t stored_size = 0;
  char stored[stored_room];
  const char* unreadable_file = nullptr;  // "input.txt" or "output.txt"
  int error = 0;                          // the system's, or 0: not a regular file
};

// Compares the case in the folder held by `folder` (a descriptor; on
// Windows -1, and `name` is used), each file opened relative to it: input.txt
// as heron's open would (a link followed), output.txt not through a link. A
// FIFO, device or socket is not waited on: unreadable. `outcome`: heron's
// run in memory.
void compare_folder(const char* name, int folder, Outcome& outcome, Comparison& comparison);

struct CheckSummary {
  std::uint64_t cases = 0;
  std::uint64_t same = 0;
  std::uint64_t changed = 0;     // output.txt holds other bytes than heron writes
  std::uint64_t missing = 0;     // heron writes output.txt; the folder has none
  std::uint64_t unexpected = 0;  // the folder has output.txt; heron's run ends before writing it
  std::uint64_t unreadable = 0;  // input.txt or output.txt could not be read
  [[nodiscard]] std::uint64_t differ() const { return changed + missing + unexpected + unreadable; }
  void count(Comparison::Kind kind);
};

// A differing folder's line, with its line feed: the folder (escaped as in
// the report), the kind, the stored bytes and heron's, tab-separated.
void append_check_line(std::string& out, std::string_view folder, const Outcome& outcome,
                       const Comparison& comparison);

[[nodiscard]] std::string format_check_summary(const CheckSummary& summary);

}  // namespace heron::batch
