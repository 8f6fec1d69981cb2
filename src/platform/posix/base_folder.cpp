// The base folder of a thread's file names: a descriptor of the folder, and
// openat() relative to it, so a run works in a folder without chdir (which
// would move every thread of the process). The descriptor is this layer's
// when it opened the folder by name, the caller's when it was given one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {

thread_local int base_descriptor = AT_FDCWD;
thread_local bool base_owned = false;  // opened here, so closed here
// Why the base folder could not be opened (an errno value), or 0.
thread_local int base_failure = 0;
thread_local bool regular_files_only = false;

// Search permission is all a folder needs to reach its files.
#if defined(O_PATH)
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

void forget_base_folder() {
  if (base_owned && base_descriptor >= 0) close(base_descriptor);
  base_descriptor = AT_FDCWD;
  base_owned = false;
  base_failure = 0;
  regular_files_only = false;
}

}  // namespace

void set_base_folder(const char* folder) {
  forget_base_folder();
  if (folder == nullptr) return;
  const int fd = posix::retry_interrupted([&] { return open(folder, folder_flags); });
  if (fd < 0) {
    // A missing folder is a missing directory on the way to the file (3).
    base_failure = errno == ENOENT ? ENOTDIR : errno;
    base_descriptor = -1;
    return;
  }
  base_descriptor = fd;
  base_owned = true;
}

void set_base_folder_descriptor(int folder, bool regular_files_only_in) {
  forget_base_folder();
  regular_files_only = regular_files_only_in;
  if (folder < 0) {
    base_failure = EBADF;
    base_descriptor = -1;
    return;
  }
  base_descriptor = folder;
}

int posix::base_folder_descriptor() { return base_descriptor; }

bool posix::only_regular_files() { return regular_files_only; }

int posix::open_in_base_folder(const char* name, int flags) {
  if (base_failure != 0) {
    errno = base_failure;
    return -1;
  }
  return openat(base_descriptor, name, flags, 0666);
}

}  // namespace heron::platform
