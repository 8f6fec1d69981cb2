#include "batch/case_folder.h"

#include <cerrno>
#include <cstdint>
#include <limits>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace heron::batch {

namespace {

struct KindText {
  std::string_view words;   // "input.txt a FIFO"
  std::string_view reason;  // "input.txt is a FIFO"
};

constexpr KindText kind_texts[folder_kinds] = {
    {"a file", "a file"},
    {"input.txt a FIFO", "input.txt is a FIFO"},
    {"input.txt a character device", "input.txt is a character device"},
    {"input.txt a block device", "input.txt is a block device"},
    {"input.txt a socket", "input.txt is a socket"},
    {"output.txt a link", "output.txt is a link"},
    {"output.txt a FIFO", "output.txt is a FIFO"},
    {"output.txt a character device", "output.txt is a character device"},
    {"output.txt a block device", "output.txt is a block device"},
    {"output.txt a socket", "output.txt is a socket"},
};

}  // namespace

std::string_view kind_words(FolderKind kind) {
  return kind_texts[static_cast<std::size_t>(kind)].words;
}

std::string_view not_run_reason(FolderKind kind) {
  return kind_texts[static_cast<std::size_t>(kind)].reason;
}

#ifdef _WIN32

int keep_folder(int) {
  return -1;
}
void release_folder(int) {}

FolderKind folder_kind(const char* name, int) {
  // Windows names no FIFOs or sockets in a folder; a device is reached by a
  // reserved name (NUL, CON), which is no entry of the folder either.
  (void)name;
  return FolderKind::runnable;
}

Outcome run_case_folder(const char* name, int) {
  return run_in_folder(name);
}

std::size_t folder_descriptor_budget(unsigned) {
  return std::numeric_limits<std::size_t>::max();
}

#else

int keep_folder(int descriptor) {
  return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

void release_folder(int descriptor) {
  if (descriptor >= 0) close(descriptor);
}

namespace {

// What a file of `st`'s type is, counted from the input's or the output's
// first kind (the kinds of each file are listed in the same order).
FolderKind kind_of(const struct stat& st, FolderKind fifo) {
  const auto at = [&](int offset) {
    return static_cast<FolderKind>(static_cast<int>(fifo) + offset);
  };
  if (S_ISFIFO(st.st_mode)) return at(0);
  if (S_ISCHR(st.st_mode)) return at(1);
  if (S_ISBLK(st.st_mode)) return at(2);
  if (S_ISSOCK(st.st_mode)) return at(3);
  return FolderKind::runnable;
}

}  // namespace

FolderKind folder_kind(const char*, int descriptor) {
  struct stat st;
  // The input's link is followed, as heron's open follows it; one that leads
  // nowhere is heron's to report.
  if (fstatat(descriptor, "input.txt", &st, 0) == 0) {
    const FolderKind input = kind_of(st, FolderKind::input_fifo);
    if (input != FolderKind::runnable) return input;
  }
  // The output's is not: a case's result is written into its own folder only.
  if (fstatat(descriptor, "output.txt", &st, AT_SYMLINK_NOFOLLOW) != 0) return FolderKind::runnable;
  if (S_ISLNK(st.st_mode)) return FolderKind::output_link;
  return kind_of(st, FolderKind::output_fifo);
}

// The files' kinds were asked just before; should they have changed since (a
// FIFO or a link put in place), the run refuses them rather than wait on or
// follow them.
Outcome run_case_folder(const char*, int descriptor) {
  return run_in_folder_at(descriptor, true);
}

std::size_t folder_descriptor_budget(unsigned workers) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  // The kernel refuses an unlimited or huge soft limit; a few hundred
  // thousand is more than any pool of folders needs.
  constexpr rlim_t wanted = 1 << 18;
  const rlim_t target =
      limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
    rlimit raised = limit;
    raised.rlim_cur = target;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const rlim_t available = limit.rlim_cur == RLIM_INFINITY ? wanted : limit.rlim_cur;
  // The standard streams, the report, two walks (the run's and the progress
  // line's count) and two files per running case; the rest may hold folders.
  const rlim_t reserved = 64 + 2 * static_cast<rlim_t>(workers);
  return available > reserved + 1 ? static_cast<std::size_t>(available - reserved) : 1;
}

#endif

}  // namespace heron::batch
