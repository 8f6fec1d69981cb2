// Folders (platform.h): a descriptor of the folder, and openat() relative to
// it, so a run works in a folder without chdir (which would move every thread
// of the process). The descriptor is this layer's when it opened the folder
// by name, the caller's when it was given one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {

// Search permission is all a folder needs to reach its files.
#if defined(O_PATH)
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

void open_folder(Folder& folder, const char* name) {
  folder = Folder{AT_FDCWD, false, 0, false};
  if (name == nullptr) return;
  const int fd = posix::retry_interrupted([&] { return open(name, folder_flags); });
  if (fd < 0) {
    // A missing folder is a missing directory on the way to the file (3).
    folder.failure = errno == ENOENT ? ENOTDIR : errno;
    folder.descriptor = -1;
    return;
  }
  folder.descriptor = fd;
  folder.owned = true;
}

void open_folder_at(Folder& folder, int descriptor, bool regular_files_only) {
  folder = Folder{descriptor, false, descriptor < 0 ? EBADF : 0, regular_files_only};
  if (descriptor < 0) folder.descriptor = -1;
}

void close_folder(Folder& folder) {
  if (folder.owned && folder.descriptor >= 0) close(folder.descriptor);
  folder = Folder{AT_FDCWD, false, 0, false};
}

int posix::folder_descriptor(const Folder* folder) {
  return folder != nullptr ? folder->descriptor : AT_FDCWD;
}

int posix::open_in_folder(const Folder* folder, const char* name, int flags) {
  if (folder != nullptr && folder->failure != 0) {
    errno = folder->failure;
    return -1;
  }
  return openat(folder_descriptor(folder), name, flags, 0666);
}

}  // namespace heron::platform
