// CloseHandle. Closing the descriptor also releases the advisory lock that
// stands for the share mode (see create_file).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace heron::platform {

bool close_handle(Handle handle) {
  const int fd = posix::descriptor(handle);
  if (fd < 0) return posix::fail(posix::error_from_errno(EBADF));
  // The access decides which kind of call the failure seam counts; a
  // descriptor create_file opened is known without asking the system.
  bool writing = false;
  if (const posix::Known known = posix::known_handle(fd); known.known) {
    writing = known.writing;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return posix::fail(posix::error_from_errno(errno));
    writing = (flags & O_ACCMODE) != O_RDONLY;
  }
  const CallKind kind = writing ? CallKind::close_output : CallKind::close_input;
  const std::uint32_t injected = detail::take_injected_failure(kind);
  posix::forget_handle(fd);
  // On Linux the descriptor is gone after close even when it reports EINTR,
  // so EINTR is success and must not be retried (the number may be reused).
  const int error = close(fd) == 0 ? 0 : errno;
  detail::reach(kind, Moment::closed);
  if (injected != 0) return posix::fail(injected);
  if (error != 0 && error != EINTR) return posix::fail(posix::error_from_errno(error));
  return true;
}

}  // namespace heron::platform
