// GetStdHandle and ExitProcess.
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

// _exit, not exit: the legacy end of the run flushes nothing and runs no
// clean-up, and _exit is safe from the fault handler.
void exit_process(std::uint32_t status) { _exit(static_cast<int>(status)); }

}  // namespace heron::platform
