// Whether a signal is pending for the calling thread: what the tests of
// blocked writes (SIGPIPE, SIGXFSZ) look at after the write.
#pragma once

#include <signal.h>

namespace heron::test {

inline bool is_pending(int sig) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, sig) == 1;
}

}  // namespace heron::test
