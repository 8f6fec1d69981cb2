// The program against the file system: missing and unusable files, devices,
// a full disk and concurrent runs. Each case checks the report, the status,
// and what became of output.txt.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "heron_process.h"

namespace heron_test {
namespace {

const std::string previous = "previous content\r\n";

// The set-ups are made on the host's file system, so they apply to a Windows
// heron under Wine too, except where Windows legitimately differs (marked).
class FileSystem : public ::testing::Test {
 protected:
  ScratchDir dir;
};

#define SKIP_ON_WINDOWS(why) \
  if (heron_is_windows()) GTEST_SKIP() << "differs on Windows: " << why
#define SKIP_ON_WASM(why) \
  if (heron_is_wasm()) GTEST_SKIP() << "not on WebAssembly under Node: " << why

TEST_F(FileSystem, MissingInputEndsAtFirstCheck) {
  dir.write("output.txt", previous);
  const RunOutcome outcome = run_heron(dir);
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_EQ(outcome.standard_output, "Runtime error   2 at 0040101A\r\n");
  EXPECT_EQ(outcome.output_file, previous);
}

TEST_F(FileSystem, InputThatIsADirectory) {
  std::filesystem::create_directory(dir.file("input.txt"));
  dir.write("output.txt", previous);
  const RunOutcome outcome = run_heron(dir);
  EXPECT_EQ(outcome.exit_status, 5);
  EXPECT_EQ(outcome.standard_output, "Runtime error   5 at 0040101A\r\n");
  EXPECT_EQ(outcome.output_file, previous);
}

// No write bit for anyone: refused even for root, as a read-only file is.
TEST_F(FileSystem, ReadOnlyOutputIsRefusedAndKept) {
  SKIP_ON_WINDOWS("read-only is the file attribute there, which Wine as root takes from the mode");
  dir.write("input.txt", "3 4 5");
  dir.write("output.txt", previous);
  chmod(dir.file("output.txt").c_str(), 0444);
  const RunOutcome outcome = run_heron(dir);
  EXPECT_EQ(outcome.exit_status, 5);
  EXPECT_EQ(outcome.standard_output, "Runtime error   5 at 004010E1\r\n");
  EXPECT_EQ(outcome.output_file, previous);
}

TEST_F(FileSystem, OutputThatIsADirectory) {
  dir.write("input.txt", "3 4 5");
  std::filesystem::create_directory(dir.file("output.txt"));
  const RunOutcome outcome = run_heron(dir);
  EXPECT_EQ(outcome.exit_status, 5);
  EXPECT_EQ(outcome.standard_output, "Runtime error   5 at 004010E1\r\n");
}

TEST_F(FileSystem, FifoAsInput) {
  SKIP_ON_WASM("Node's file layer cannot read a FIFO (heron reports 31)");
  ASSERT_EQ(mkfifo(dir.file("input.txt").c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(dir.file("input.txt").c_str(), O_WRONLY);
    if (fd < 0) return;
    const char text[] = "3 4 5\n";
    EXPECT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
  });
  const RunOutcome outcome = run_heron(dir);
  writer.join();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.output_file, "s=6.00\r\n");
}

// A character device is written at the line break, where the full device fails.
TEST_F(FileSystem, DevFullFailsAtTheWritingStatement) {
  dir.write("input.txt", "3 4 5");
  std::filesystem::create_symlink("/dev/full", dir.file("output.txt"));
  const RunOutcome outcome = run_heron(dir);
  EXPECT_EQ(outcome.exit_status, 112);
  EXPECT_EQ(outcome.standard_output, "Runtime error 112 at 00401122\r\n");
}

// A disk file is written at the close: there the full disk shows, and the
// truncated file stays empty, also when part of the line did fit (the write
// fails whole; no torn line is left behind).
TEST_F(FileSystem, FullDiskFailsAtTheClose) {
  SKIP_ON_WINDOWS("Wine reports a file-size limit as error 31, not as a full disk");
  for (const rlim_t room : {0, 1, 5, 7}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    dir.write("input.txt", "3 4 5");
    dir.write("output.txt", previous);
    const RunOutcome outcome = run_heron(dir, [room] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{room, room};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome.exit_status, 112);
    EXPECT_EQ(outcome.standard_output, "Runtime error 112 at 0040113F\r\n");
    EXPECT_EQ(outcome.output_file, "");
  }
}

// While another run holds a file open for writing, heron's open of it is a
// sharing violation at that file's check, and output.txt keeps its bytes.
TEST_F(FileSystem, FileHeldForWritingByAnotherRun) {
  SKIP_ON_WINDOWS("Windows sharing does not see an advisory lock; ConcurrentRuns covers it");
  SKIP_ON_WASM("Node has no file locks (flock succeeds without locking), so there is no sharing");
  const struct {
    const char* held;
    const char* report;
  } cases[] = {
      {"output.txt", "Runtime error  32 at 004010E1\r\n"},
      {"input.txt", "Runtime error  32 at 0040101A\r\n"},
  };
  for (const auto& c : cases) {
    dir.write("input.txt", "3 4 5");
    dir.write("output.txt", previous);
    const int holder = open(dir.file(c.held).c_str(), O_WRONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const RunOutcome outcome = run_heron(dir);
    close(holder);
    EXPECT_EQ(outcome.exit_status, 32) << c.held;
    EXPECT_EQ(outcome.standard_output, c.report);
    EXPECT_EQ(outcome.output_file, previous) << c.held;
  }
}

// Runs started together in one folder: each ends with the line or with 32,
// and output.txt always holds one whole line.
TEST_F(FileSystem, ConcurrentRunsNeverInterleave) {
  dir.write("input.txt", "3 4 5");
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> runs;
    std::vector<RunOutcome> outcomes(4);
    for (auto& outcome : outcomes) {
      runs.emplace_back([&] { outcome = run_heron(dir); });
    }
    for (auto& run : runs) run.join();
    for (const auto& outcome : outcomes) {
      if (outcome.exit_status == 0) {
        EXPECT_EQ(outcome.standard_output, "");
      } else {
        EXPECT_EQ(outcome.exit_status, 32);
        EXPECT_EQ(outcome.standard_output, "Runtime error  32 at 004010E1\r\n");
      }
    }
    EXPECT_EQ(dir.read("output.txt"), "s=6.00\r\n") << "round " << round;
  }
}

}  // namespace
}  // namespace heron_test
