// ReadFile: one read of up to `count` bytes; 0 bytes at end of file.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace heron::platform {

bool read_file(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* done) {
  if (done != nullptr) *done = 0;
  if (const std::uint32_t injected = detail::take_injected_failure(CallKind::read)) {
    return posix::fail(injected);
  }
  const int fd = posix::descriptor(handle);
  if (fd < 0) return posix::fail(posix::error_from_errno(EBADF));
  for (;;) {
    const ssize_t n = posix::retry_interrupted([&] { return read(fd, buffer, count); });
    if (n >= 0) {
      if (done != nullptr) *done = static_cast<std::uint32_t>(n);
      return true;
    }
    // A descriptor inherited in non-blocking mode: wait as a blocking read would.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, -1);
      continue;
    }
    return posix::fail(posix::error_from_errno(errno));
  }
}

}  // namespace heron::platform
