// GetFileType. The text channels only tell a character device (whose lines
// are written out at each line end) and an unusable handle apart from the
// rest; pipes and sockets report as pipes, everything else as a disk file.
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace heron::platform {

FileType posix::file_type_of(const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return FileType::character;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileType::pipe;
  return FileType::disk;
}

FileType get_file_type(Handle handle) {
  const int fd = posix::descriptor(handle);
  // create_file looked at the file already; a descriptor's type never changes.
  if (const posix::Known known = posix::known_handle(fd); known.known) return known.type;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    posix::set_last_error(posix::error_from_errno(fd < 0 ? EBADF : errno));
    return FileType::unknown;
  }
  return posix::file_type_of(st);
}

}  // namespace heron::platform
