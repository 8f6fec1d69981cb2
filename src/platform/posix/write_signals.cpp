// The block of SIGPIPE and SIGXFSZ a thread may hold across many writes, so
// that write_file need not block them around each one (see write_file.cpp).
#include <signal.h>

#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {

// Per thread, not per case: the signal mask is the thread's, and a block
// spans the many cases of a batch.
thread_local unsigned block_depth = 0;
// Which of the two the outermost begin blocked (those the thread had not), as
// two flags: a sigset_t is 128 bytes, and a module's thread-local block must
// stay small (the Python module reaches it at a fixed offset).
thread_local bool added_pipe = false;
thread_local bool added_size = false;

}  // namespace

void begin_write_signal_block() {
  if (block_depth++ > 0) return;
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGPIPE);
  sigaddset(&both, SIGXFSZ);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &both, &before);
  added_pipe = sigismember(&before, SIGPIPE) != 1;
  added_size = sigismember(&before, SIGXFSZ) != 1;
}

void end_write_signal_block() {
  if (block_depth == 0 || --block_depth > 0) return;
  const bool pipe = added_pipe, size = added_size;
  added_pipe = added_size = false;
  // Only what the begin added: the rest of the mask is the caller's.
  sigset_t added;
  sigemptyset(&added);
  if (pipe) sigaddset(&added, SIGPIPE);
  if (size) sigaddset(&added, SIGXFSZ);
  pthread_sigmask(SIG_UNBLOCK, &added, nullptr);
}

// Only a signal the thread had blocked can be pending from before; when it
// had one of them blocked, the writes keep their own care for it.
bool posix::write_signals_blocked() {
  return added_pipe && added_size;
}

}  // namespace heron::platform
