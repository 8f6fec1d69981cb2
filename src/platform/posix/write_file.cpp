// WriteFile: all `count` bytes or a failure. A short write is continued and
// an interrupted one retried, so the caller never sees a partial success; a
// write to a file that fails part of the way is taken back, so the caller
// never leaves a partial line either.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/platform_errors.h"
#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {

// A write to a pipe nobody reads raises SIGPIPE, and one past RLIMIT_FSIZE
// raises SIGXFSZ; either would kill the process, where Windows only fails the
// call. While the write runs both are blocked for this thread; a failed write
// then takes the signal it raised off the pending set, so the failure is
// reported as an error code only. A successful write raised neither, so it
// costs two system calls. A signal that was pending before is left alone.
// On a thread that holds begin_write_signal_block both are blocked already,
// and none was pending before it: the shield only takes off what a failed
// write raised.
class SignalShield {
 public:
  SignalShield() : held_(posix::write_signals_blocked()) {
    sigemptyset(&pending_before_);
    if (held_) return;
    sigemptyset(&shielded_);
    sigaddset(&shielded_, SIGPIPE);
    sigaddset(&shielded_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &shielded_, &saved_mask_);
    // Only a signal the caller had blocked can be pending already.
    if (sigismember(&saved_mask_, SIGPIPE) == 1 || sigismember(&saved_mask_, SIGXFSZ) == 1) {
      sigpending(&pending_before_);
    }
  }
  ~SignalShield() {
    if (!held_) pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  SignalShield(const SignalShield&) = delete;
  SignalShield& operator=(const SignalShield&) = delete;

  // After a write failed with `error`: the signal that goes with it, if any.
  void discard_raised(int error) {
    const int sig = error == EPIPE ? SIGPIPE : error == EFBIG ? SIGXFSZ : 0;
    if (sig == 0 || sigismember(&pending_before_, sig) == 1) return;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    const timespec no_wait{0, 0};
    // Fails with EAGAIN when the signal is ignored, so never pending.
    posix::retry_interrupted([&] { return sigtimedwait(&one, nullptr, &no_wait); });
  }

 private:
  bool held_;
  sigset_t shielded_;
  sigset_t saved_mask_;
  sigset_t pending_before_;
};

// Windows fails a write to a full disk whole. The bytes that did fit are
// taken back: the file is cut to where the write began, and the position
// with it. False when that is impossible (a pipe or a device: what went out
// stays out).
bool take_back(int fd, std::uint32_t written) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < static_cast<off_t>(written)) return false;
  const off_t start = end - static_cast<off_t>(written);
  if (posix::retry_interrupted([&] { return ftruncate(fd, start); }) != 0) return false;
  return lseek(fd, start, SEEK_SET) == start;
}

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
    SignalShield shield;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    int error = 0;
    written = static_cast<std::uint32_t>(transfer_whole(
        count, error, [&](std::size_t at, std::size_t left) { return write(fd, bytes + at, left); },
        [&] {
          // A descriptor inherited in non-blocking mode: wait for room.
          pollfd p{fd, POLLOUT, 0};
          poll(&p, 1, -1);
        }));
    if (written < count) {
      // write() of a positive count gives 0 only for a device that takes
      // nothing more: a failure rather than a spin.
      code = error == 0 ? error_general_failure : posix::error_from_errno(error);
      shield.discard_raised(error);
      if (written > 0 && take_back(fd, written)) written = 0;
    }
  }
  if (done != nullptr) *done = written;
  if (code != 0) return posix::fail(code);
  return true;
}

}  // namespace heron::platform
