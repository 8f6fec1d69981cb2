// The block of SIGPIPE and SIGXFSZ a thread may hold across many writes, so
// that write_file need not block them around each one (see write_file.cpp).
#include <signal.h>

#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {

thread_local unsigned block_depth = 0;
// The signals the outermost begin blocked (those the thread had not).
thread_local sigset_t added;
thread_local bool whole = false;

}  // namespace

void begin_write_signal_block() {
  if (block_depth++ > 0) return;
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGPIPE);
  sigaddset(&both, SIGXFSZ);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &both, &before);
  sigemptyset(&added);
  if (sigismember(&before, SIGPIPE) != 1) sigaddset(&added, SIGPIPE);
  if (sigismember(&before, SIGXFSZ) != 1) sigaddset(&added, SIGXFSZ);
  // Only a signal the thread had blocked can be pending from before; when it
  // had one of them blocked, the writes keep their own care for it.
  whole = sigismember(&added, SIGPIPE) == 1 && sigismember(&added, SIGXFSZ) == 1;
}

void end_write_signal_block() {
  if (block_depth == 0 || --block_depth > 0) return;
  whole = false;
  // Only what the begin added: the rest of the mask is the caller's.
  pthread_sigmask(SIG_UNBLOCK, &added, nullptr);
}

bool posix::write_signals_blocked() {
  return whole;
}

}  // namespace heron::platform
