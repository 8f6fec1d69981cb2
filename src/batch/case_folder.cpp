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

std::string_view kind_words(InputKind kind) {
  switch (kind) {
    case InputKind::fifo:
      return "a FIFO";
    case InputKind::character_device:
      return "a character device";
    case InputKind::block_device:
      return "a block device";
    case InputKind::socket:
      return "a socket";
    case InputKind::runnable:
      break;
  }
  return "a file";
}

std::string_view not_run_reason(InputKind kind) {
  switch (kind) {
    case InputKind::fifo:
      return "input.txt is a FIFO";
    case InputKind::character_device:
      return "input.txt is a character device";
    case InputKind::block_device:
      return "input.txt is a block device";
    case InputKind::socket:
      return "input.txt is a socket";
    case InputKind::runnable:
      break;
  }
  return "input.txt is a file";
}

#ifdef _WIN32

int keep_folder(int) {
  return -1;
}
void release_folder(int) {}

InputKind input_kind(const char* name, int) {
  // Windows names no FIFOs or sockets in a folder; a device is reached by a
  // reserved name (NUL, CON), which is no entry of the folder either.
  (void)name;
  return InputKind::runnable;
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

InputKind input_kind(const char*, int descriptor) {
  struct stat st;
  // A link is followed, as heron's open follows it; one that leads nowhere
  // is heron's to report.
  if (fstatat(descriptor, "input.txt", &st, 0) != 0) return InputKind::runnable;
  if (S_ISFIFO(st.st_mode)) return InputKind::fifo;
  if (S_ISCHR(st.st_mode)) return InputKind::character_device;
  if (S_ISBLK(st.st_mode)) return InputKind::block_device;
  if (S_ISSOCK(st.st_mode)) return InputKind::socket;
  return InputKind::runnable;
}

// The input's kind was asked just before; should it have changed since (a
// FIFO put in place), the run refuses it rather than wait on it.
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
