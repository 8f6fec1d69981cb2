// WriteFile: all `count` bytes or a failure. A short write is continued and
// an interrupted one retried, so the caller never sees a partial success.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>

#include "platform/platform_errors.h"
#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {

// A write to a pipe nobody reads raises SIGPIPE, and one past RLIMIT_FSIZE
// raises SIGXFSZ; either would kill the process, where Windows only fails the
// call. While the write runs both are blocked for this thread; one that the
// write raised is then taken off the pending set, so the failure is reported
// as an error code only. A signal already pending before is left alone.
class SignalShield {
 public:
  SignalShield() {
    sigemptyset(&shielded_);
    sigaddset(&shielded_, SIGPIPE);
    sigaddset(&shielded_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &shielded_, &saved_mask_);
    sigpending(&pending_before_);
  }
  ~SignalShield() {
    sigset_t pending;
    sigpending(&pending);
    for (const int sig : {SIGPIPE, SIGXFSZ}) {
      if (sigismember(&pending, sig) == 1 && sigismember(&pending_before_, sig) != 1) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        const timespec no_wait{0, 0};
        while (sigtimedwait(&one, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  SignalShield(const SignalShield&) = delete;
  SignalShield& operator=(const SignalShield&) = delete;

 private:
  sigset_t shielded_;
  sigset_t saved_mask_;
  sigset_t pending_before_;
};

}  // namespace

bool write_file(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t* done) {
  if (done != nullptr) *done = 0;
  if (const std::uint32_t injected = detail::take_injected_failure(CallKind::write)) {
    return posix::fail(injected);
  }
  const int fd = posix::descriptor(handle);
  if (fd < 0) return posix::fail(posix::error_from_errno(EBADF));

  std::uint32_t code = 0;
  std::uint32_t written = 0;
  {
    const SignalShield shield;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (written < count) {
      const ssize_t n = write(fd, bytes + written, count - written);
      if (n > 0) {
        written += static_cast<std::uint32_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A descriptor inherited in non-blocking mode: wait for room.
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, -1);
      } else {
        // write() of a positive count gives 0 only for a device that takes
        // nothing more; treat it as a failure rather than spin.
        code = n < 0 ? posix::error_from_errno(errno) : error_general_failure;
        break;
      }
    }
  }
  if (done != nullptr) *done = written;
  if (code != 0) return posix::fail(code);
  return true;
}

}  // namespace heron::platform
