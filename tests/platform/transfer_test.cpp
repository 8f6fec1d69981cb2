// Reading, writing, closing and typing handles: every byte or a failure, no
// signal that kills the process, and the codes of the failures.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "pending_signal.h"
#include "platform/platform_errors.h"
#include "scratch_dir.h"
#include "target_abilities.h"

namespace heron::platform {
namespace {

using test::is_pending;

TEST(Transfer, ReadGivesUpToTheCountThenZeroAtEnd) {
  test::ScratchDir dir;
  test::write_bytes(dir.file("in"), std::string(200, 'x'));
  const Handle h = create_file(dir.file("in").c_str(), Access::read, Disposition::open_existing);
  ASSERT_NE(h, invalid_handle);
  char buffer[128];
  std::uint32_t done = 0;
  for (const std::uint32_t expected : {128u, 72u, 0u, 0u}) {
    ASSERT_TRUE(read_file(h, buffer, sizeof buffer, &done));
    EXPECT_EQ(done, expected);
  }
  EXPECT_TRUE(close_handle(h));
}

TEST(Transfer, ClosedHandleIsInvalidForEveryCall) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  const Handle stale = static_cast<Handle>(fds[0]);
  char byte = 0;
  std::uint32_t done = 7;
  for (const Handle h : {stale, invalid_handle}) {
    EXPECT_FALSE(read_file(h, &byte, 1, &done));
    EXPECT_EQ(last_error(), error_invalid_handle);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(write_file(h, &byte, 1, &done));
    EXPECT_EQ(last_error(), error_invalid_handle);
    EXPECT_FALSE(close_handle(h));
    EXPECT_EQ(last_error(), error_invalid_handle);
    EXPECT_EQ(get_file_type(h), FileType::unknown);
    EXPECT_EQ(last_error(), error_invalid_handle);
  }
}

TEST(Transfer, FileTypes) {
  test::ScratchDir dir;
  test::write_bytes(dir.file("f"), "");
  const Handle file = create_file(dir.file("f").c_str(), Access::read, Disposition::open_existing);
  const Handle device = create_file("/dev/null", Access::write, Disposition::create_always);
  EXPECT_EQ(get_file_type(file), FileType::disk);
  EXPECT_EQ(get_file_type(device), FileType::character);
  for (const Handle h : {file, device}) EXPECT_TRUE(close_handle(h));
  HERON_NEEDS_PIPES();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(get_file_type(static_cast<Handle>(fds[0])), FileType::pipe);
  EXPECT_EQ(get_file_type(static_cast<Handle>(fds[1])), FileType::pipe);
  for (const int fd : fds) EXPECT_TRUE(close_handle(static_cast<Handle>(fd)));
}

TEST(Transfer, StandardHandles) {
  EXPECT_EQ(get_std_handle(StdHandle::input), 0u);
  EXPECT_EQ(get_std_handle(StdHandle::output), 1u);
  EXPECT_EQ(get_std_handle(StdHandle::error), 2u);
}

// In a child with standard input and error closed: both are opened on the
// null device, standard output (open) is left as it was, and the next file
// opened takes a number above the three.
TEST(Transfer, MissingStandardHandlesAreOpenedOnTheNullDevice) {
  HERON_NEEDS_PROCESSES();
  test::ScratchDir dir;
  const std::string name = dir.file("output.txt");
  struct stat null_device {};
  ASSERT_EQ(stat("/dev/null", &null_device), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    close(STDIN_FILENO);
    close(STDERR_FILENO);
    open_missing_standard_handles();
    const auto is_null = [&](int fd) {
      struct stat st {};
      return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_device.st_rdev;
    };
    struct stat out {};
    const bool output_kept = fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode);
    const Handle h = create_file(name.c_str(), Access::write, Disposition::create_always);
    const bool above = h != invalid_handle && h > 2;
    _exit(is_null(STDIN_FILENO) && is_null(STDERR_FILENO) && output_kept && above ? 0 : 1);
  }
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Transfer, FifoBothWays) {
  HERON_NEEDS_THREADS();
  test::ScratchDir dir;
  const std::string name = dir.file("fifo");
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);

  // Reading: the open waits for a writer, then the bytes and end of file.
  std::thread writer([&] {
    const int fd = open(name.c_str(), O_WRONLY);
    (void)!write(fd, "3 4 5\n", 6);
    close(fd);
  });
  const Handle in = create_file(name.c_str(), Access::read, Disposition::open_existing);
  ASSERT_NE(in, invalid_handle);
  EXPECT_EQ(get_file_type(in), FileType::pipe);
  std::string got;
  char buffer[128];
  std::uint32_t done = 0;
  while (read_file(in, buffer, sizeof buffer, &done) && done > 0) got.append(buffer, done);
  writer.join();
  EXPECT_EQ(got, "3 4 5\n");
  EXPECT_TRUE(close_handle(in));

  // Writing: nothing is truncated or locked away, the bytes arrive.
  std::string received;
  std::thread reader([&] { received = test::read_bytes(name); });
  const Handle out = create_file(name.c_str(), Access::write, Disposition::create_always);
  ASSERT_NE(out, invalid_handle);
  EXPECT_TRUE(write_file(out, "s=6.00\r\n", 8, &done));
  EXPECT_EQ(done, 8u);
  EXPECT_TRUE(close_handle(out));
  reader.join();
  EXPECT_EQ(received, "s=6.00\r\n");
}

TEST(Transfer, DevFullIsDiskFull) {
  const Handle h = create_file("/dev/full", Access::write, Disposition::create_always);
  ASSERT_NE(h, invalid_handle);
  EXPECT_EQ(get_file_type(h), FileType::character);
  std::uint32_t done = 9;
  EXPECT_FALSE(write_file(h, "s=6.00\r\n", 8, &done));
  EXPECT_EQ(last_error(), error_disk_full);
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(close_handle(h));
}

TEST(Transfer, WriteToPipeNobodyReadsFailsWithoutSignal) {
  HERON_NEEDS_SIGNALS();
  // SIGPIPE keeps its default action (terminate): only the write's own
  // shielding keeps this process alive.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction saved {};
  sigaction(SIGPIPE, &dfl, &saved);
  sigset_t mask_before, mask_after;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::uint32_t done = 0;
  EXPECT_FALSE(write_file(static_cast<Handle>(fds[1]), "abc", 3, &done));
  EXPECT_EQ(last_error(), error_no_data);
  EXPECT_FALSE(is_pending(SIGPIPE));
  pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
  EXPECT_EQ(sigismember(&mask_after, SIGPIPE), sigismember(&mask_before, SIGPIPE));
  close(fds[1]);
  sigaction(SIGPIPE, &saved, nullptr);
}

// In a child, past RLIMIT_FSIZE: the write continues after its short first
// part, then fails with 112 and the process survives, whether SIGXFSZ is
// ignored or left to its default (which would kill it). The write fails
// whole, as on a full Windows disk: the part that fitted is taken back, and
// the file ends with what the earlier write left.
class FileSizeLimit : public ::testing::TestWithParam<bool> {};

TEST_P(FileSizeLimit, IsDiskFull) {
  HERON_NEEDS_PROCESSES();
  test::ScratchDir dir;
  const std::string name = dir.file("output.txt");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, GetParam() ? SIG_IGN : SIG_DFL);
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Handle h = create_file(name.c_str(), Access::write, Disposition::create_always);
    std::uint32_t done = 0;
    const bool first = write_file(h, "abc", 3, &done);
    const std::string bytes(128, 'z');
    const bool second = write_file(h, bytes.data(), 128, &done);
    const bool failed_whole = !second && last_error() == error_disk_full && done == 0;
    // The position went back with the length: the next write continues there.
    const bool third = write_file(h, "d", 1, &done);
    _exit(first && failed_whole && third && !is_pending(SIGXFSZ) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::read_bytes(name), "abcd");
}

INSTANTIATE_TEST_SUITE_P(Sigxfsz, FileSizeLimit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ignored" : "Default"; });

// A periodic signal whose handler does not restart system calls interrupts
// the reads and writes of a large transfer through a pipe: every byte still
// arrives, in order, and each call reports the whole count.
std::atomic<int> alarms{0};

TEST(Transfer, InterruptedTransfersComplete) {
  HERON_NEEDS_SIGNALS();
  struct sigaction on_alarm {};
  on_alarm.sa_handler = [](int) { alarms.fetch_add(1); };
  sigemptyset(&on_alarm.sa_mask);
  on_alarm.sa_flags = 0;  // no SA_RESTART
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGALRM, &on_alarm, &saved), 0);

  constexpr std::uint32_t size = 1u << 22;
  std::vector<unsigned char> out(size);
  for (std::uint32_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i * 7 + (i >> 11));

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The helper thread blocks SIGALRM, so the signals interrupt this thread.
  sigset_t alarm_only, old;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm_only, &old);
  std::vector<unsigned char> in;
  std::thread reader([&] {
    unsigned char buffer[1000];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
      in.insert(in.end(), buffer, buffer + n);
      if (in.size() % 64 == 0) usleep(1);
    }
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  const itimerval every_100us{{0, 100}, {0, 100}};
  setitimer(ITIMER_REAL, &every_100us, nullptr);
  std::uint32_t done = 0;
  const bool wrote = write_file(static_cast<Handle>(fds[1]), out.data(), size, &done);
  close(fds[1]);
  reader.join();

  // And a read that waits for its data is interrupted and resumed.
  ASSERT_EQ(pipe(fds), 0);
  std::thread late_writer([&] {
    usleep(20000);
    (void)!write(fds[1], "late", 4);
  });
  char buffer[16];
  std::uint32_t got = 0;
  const bool read_ok = read_file(static_cast<Handle>(fds[0]), buffer, sizeof buffer, &got);
  late_writer.join();
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  close(fds[0]);
  close(fds[1]);

  EXPECT_TRUE(wrote);
  EXPECT_EQ(done, size);
  EXPECT_TRUE(in == out);
  EXPECT_TRUE(read_ok);
  EXPECT_EQ(std::string(buffer, got), "late");
  EXPECT_GT(alarms.load(), 0);
}

TEST(Transfer, ExitProcessEndsAtOnceWithTheStatus) {
  HERON_NEEDS_PROCESSES();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    std::fputs("buffered", stdout);  // no clean-up runs, so this never appears
    exit_process(206);
  }
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 206);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0);
  close(fds[0]);
}

}  // namespace
}  // namespace heron::platform
