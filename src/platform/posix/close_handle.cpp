// CloseHandle. Closing the descriptor also releases the advisory lock that
// stands for the share mode (see create_file).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace heron::platform {

bool close_handle(Handle handle) {
  const int fd = posix::descriptor(handle);
  const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (flags < 0) return posix::fail(posix::error_from_errno(fd < 0 ? EBADF : errno));

  const CallKind kind =
      (flags & O_ACCMODE) == O_RDONLY ? CallKind::close_input : CallKind::close_output;
  const std::uint32_t injected = detail::take_injected_failure(kind);
  // On Linux the descriptor is gone after close even when it reports EINTR,
  // so EINTR is success and must not be retried (the number may be reused).
  const bool closed = close(fd) == 0 || errno == EINTR;
  if (injected != 0) return posix::fail(injected);
  if (!closed) return posix::fail(posix::error_from_errno(errno));
  return true;
}

}  // namespace heron::platform
