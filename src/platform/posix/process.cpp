// GetStdHandle, the standard descriptors at start-up, and ExitProcess.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/posix_internal.h"

namespace heron::platform {

Handle get_std_handle(StdHandle which) {
  switch (which) {
    case StdHandle::input: return STDIN_FILENO;
    case StdHandle::output: return STDOUT_FILENO;
    case StdHandle::error: return STDERR_FILENO;
  }
  return invalid_handle;
}

void open_missing_standard_handles() {
#ifdef __EMSCRIPTEN__
  // Node hands a module its three standard streams, always open; its poll
  // knows no descriptor state to ask.
  return;
#endif
  // One call tells all three apart: poll marks a closed descriptor POLLNVAL.
  pollfd standard[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (posix::retry_interrupted([&] { return poll(standard, 3, 0); }) < 0) return;
  for (const pollfd& p : standard) {
    if ((p.revents & POLLNVAL) == 0) continue;
    // The lowest free number is this one, as the lower ones are open by now.
    const int fd = posix::retry_interrupted([] { return open("/dev/null", O_RDWR); });
    if (fd >= 0 && fd != p.fd) close(fd);
  }
}

// _exit, not exit: the legacy end of the run flushes nothing and runs no
// clean-up, and _exit is safe from the fault handler.
void exit_process(std::uint32_t status) { _exit(static_cast<int>(status)); }

}  // namespace heron::platform
