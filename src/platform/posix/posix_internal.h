// Helpers shared by the POSIX implementation of the platform calls.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>

#include <sys/stat.h>

#include "platform/injection_counter.h"
#include "platform/retry.h"
#include "platform/platform.h"

namespace heron::platform::posix {

// SetLastError: what last_error() gives until the next failure.
void set_last_error(std::uint32_t code);

// The Windows code for an errno value, by the table in platform_errors.h.
// ENOENT gives 2; create_file itself tells a missing directory (3) apart.
std::uint32_t error_from_errno(int error);

// open(2) of a name relative to `folder` (null: the current directory).
int open_in_folder(const Folder* folder, const char* name, int flags);
// The descriptor names in `folder` are relative to: AT_FDCWD, a folder's, or
// -1 when it could not be opened.
int folder_descriptor(const Folder* folder);

// Whether the thread holds the block of begin_write_signal_block, begun when
// it had neither SIGPIPE nor SIGXFSZ blocked.
bool write_signals_blocked();

// A handle is the descriptor number; one beyond int's range is no descriptor.
inline int descriptor(Handle handle) {
  return handle <= static_cast<Handle>(INT_MAX) ? static_cast<int>(handle) : -1;
}

using platform::retry_interrupted;  // platform/retry.h: the one retry

// What create_file learnt of a descriptor it opened, kept until close_handle,
// so that neither get_file_type nor close_handle asks the system again. A
// descriptor this layer did not open (the standard ones) is not known.
struct Known {
  bool known;
  bool writing;
  FileType type;
};
void remember_handle(int fd, bool writing, FileType type);
void forget_handle(int fd);
Known known_handle(int fd);

// The GetFileType answer for what fstat() said of a descriptor.
FileType file_type_of(const struct stat& st);

// Records `code` and gives the failure value of the calling function.
inline bool fail(std::uint32_t code) {
  set_last_error(code);
  return false;
}

}  // namespace heron::platform::posix
