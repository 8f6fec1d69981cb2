// A thread's block of SIGPIPE and SIGXFSZ across many writes: the writes
// fail with their codes and leave no signal behind, as without the block; a
// signal pending from before is left alone; the end unblocks only what the
// begin blocked.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

#include "platform/platform.h"
#include "pending_signal.h"
#include "platform/platform_errors.h"
#include "target_abilities.h"

namespace heron::platform {
namespace {

using test::is_pending;

bool is_blocked(int sig) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, sig) == 1;
}

// A write to a pipe whose reading end is closed: it fails with 232.
bool write_fails_as_no_data() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  close(fds[0]);
  std::uint32_t done = 7;
  const bool wrote = write_file(static_cast<Handle>(fds[1]), "abc", 3, &done);
  const bool failed = !wrote && last_error() == error_no_data && done == 0;
  close(fds[1]);
  return failed;
}

// SIGPIPE at its default action (terminate) for the test's length.
class DefaultSigpipe : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &saved_);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
  }
  void TearDown() override {
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    sigaction(SIGPIPE, &saved_, nullptr);
  }
  struct sigaction saved_ {};
  sigset_t mask_;
};

TEST_F(DefaultSigpipe, FailedWritesUnderTheBlockLeaveNoSignal) {
  HERON_NEEDS_SIGNALS();
  ASSERT_FALSE(is_blocked(SIGPIPE));
  ASSERT_FALSE(is_blocked(SIGXFSZ));
  begin_write_signal_block();
  EXPECT_TRUE(is_blocked(SIGPIPE));
  EXPECT_TRUE(is_blocked(SIGXFSZ));
  // Twice: the first failure's signal was taken off, or the second would
  // find it pending.
  EXPECT_TRUE(write_fails_as_no_data());
  EXPECT_FALSE(is_pending(SIGPIPE));
  EXPECT_TRUE(write_fails_as_no_data());
  EXPECT_FALSE(is_pending(SIGPIPE));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::uint32_t done = 0;
  EXPECT_TRUE(write_file(static_cast<Handle>(fds[1]), "s=6.00\r\n", 8, &done));
  EXPECT_EQ(done, 8u);
  close(fds[0]);
  close(fds[1]);
  // Blocks nest; a signal the caller blocked meanwhile stays blocked.
  begin_write_signal_block();
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  end_write_signal_block();
  EXPECT_TRUE(is_blocked(SIGPIPE));
  end_write_signal_block();
  EXPECT_FALSE(is_blocked(SIGPIPE));
  EXPECT_FALSE(is_blocked(SIGXFSZ));
  EXPECT_TRUE(is_blocked(SIGUSR1));
  // And without the block the write blocks them itself, as before.
  EXPECT_TRUE(write_fails_as_no_data());
  EXPECT_FALSE(is_pending(SIGPIPE));
}

TEST_F(DefaultSigpipe, SignalPendingBeforeTheBlockIsLeftAlone) {
  HERON_NEEDS_SIGNALS();
  // The caller has SIGPIPE blocked and one waiting for this thread.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
  ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
  ASSERT_TRUE(is_pending(SIGPIPE));

  begin_write_signal_block();
  EXPECT_TRUE(write_fails_as_no_data());
  EXPECT_TRUE(is_pending(SIGPIPE));
  end_write_signal_block();
  // Still the caller's: blocked, and pending.
  EXPECT_TRUE(is_blocked(SIGPIPE));
  EXPECT_FALSE(is_blocked(SIGXFSZ));
  EXPECT_TRUE(is_pending(SIGPIPE));
  const timespec no_wait{0, 0};
  EXPECT_EQ(sigtimedwait(&pipe_only, nullptr, &no_wait), SIGPIPE);
}

}  // namespace
}  // namespace heron::platform
