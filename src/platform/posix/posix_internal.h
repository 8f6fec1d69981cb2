// Helpers shared by the POSIX implementation of the platform calls.
#pragma once

#include <climits>
#include <cstdint>

#include "platform/injection_counter.h"
#include "platform/platform.h"

namespace heron::platform::posix {

// SetLastError: what last_error() gives until the next failure.
void set_last_error(std::uint32_t code);

// The Windows code for an errno value, by the table in platform_errors.h.
// ENOENT gives 2; create_file itself tells a missing directory (3) apart.
std::uint32_t error_from_errno(int error);

// open(2) of a name relative to this thread's base folder (set_base_folder).
int open_in_base_folder(const char* name, int flags);
// The descriptor names are relative to: AT_FDCWD, a folder's, or -1 while
// the base folder could not be opened.
int base_folder_descriptor();

// A handle is the descriptor number; one beyond int's range is no descriptor.
inline int descriptor(Handle handle) {
  return handle <= static_cast<Handle>(INT_MAX) ? static_cast<int>(handle) : -1;
}

// Records `code` and gives the failure value of the calling function.
inline bool fail(std::uint32_t code) {
  set_last_error(code);
  return false;
}

}  // namespace heron::platform::posix
