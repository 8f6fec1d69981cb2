// heron-batch's own failures: bad arguments (2), files it cannot read or
// write (1, with the name and the system's reason), a closed pipe and a full
// disk on standard output, and a line of a gigabyte in bounded memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "heron_process.h"
#include "tool_process.h"

namespace heron_test {
namespace {

TEST(BatchToolFailure, BadArgumentsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {{"-j", "0"}, {"-j", "x"},
                                                       {"--jobs"},  {"--report", "r.tsv"},
                                                       {"--tree"},  {"--no-such-option"}};
  for (const auto& arguments : cases) {
    const ToolRun run = run_batch_tool(arguments, "3 4 5\n");
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_FALSE(run.err.empty()) << arguments[0];
    EXPECT_TRUE(run.out.empty()) << arguments[0];
  }
}

TEST(BatchToolFailure, HelpAndVersionExitZero) {
  const ToolRun help = run_batch_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--tree"), std::string::npos);
  const ToolRun version = run_batch_tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("heron-batch ", 0), 0u) << version.out;
}

TEST(BatchToolFailure, UnreadableInputsAreNamedAndTheOthersStillRun) {
  ScratchDir dir;
  dir.write("good.txt", "3 4 5\n");
  const ToolRun run = run_batch_tool({dir.file("missing.txt"), dir.path(), dir.file("good.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "s=6.00\n");
  EXPECT_NE(
      run.err.find("cannot read '" + dir.file("missing.txt") + "': No such file or directory"),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("cannot read '" + dir.path() + "': Is a directory"), std::string::npos)
      << run.err;

  const ToolRun tree = run_batch_tool({"--tree", dir.file("missing"), dir.file("good.txt")});
  EXPECT_EQ(tree.status, 1);
  EXPECT_EQ(tree.out, "cases: 0\nsuccesses: 0\n");
  EXPECT_NE(tree.err.find(dir.file("missing")), std::string::npos) << tree.err;

  const ToolRun report =
      run_batch_tool({"--tree", "--report", dir.file("no/such/report"), dir.path()});
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.err.find("cannot write '" + dir.file("no/such/report") + "'"), std::string::npos)
      << report.err;
}

// A name with a line break, a tab and a backslash, as the report writes it:
// the message stays one line and cannot forge another.
TEST(BatchToolFailure, NamesInMessagesAreEscaped) {
  ScratchDir dir;
  const std::string name = dir.file("forged\nheron-batch: cannot read 'x'\t\\");
  const ToolRun run = run_batch_tool({name});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "heron-batch: cannot read '" +
                         dir.file("forged\\nheron-batch: cannot read 'x'\\t\\\\") +
                         "': No such file or directory\n");
}

TEST(BatchToolFailure, AFullDiskOnStandardOutput) {
  const ToolRun run = run_batch_tool({}, "3 4 5\n", "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "heron-batch: cannot write standard output: No space left on device\n");
}

// Standard output closed by its reader (`| head`) ends the run quietly, with
// status 0, even while the reader waits for input that does not come: with
// one thread the reader writes itself; with workers the failed write wakes it.
TEST(BatchToolFailure, AClosedPipeEndsTheRunQuietlyEvenWhileItWaitsForInput) {
  for (const char* threads : {"1", "2", "8"}) {
    // Input: a pipe the test keeps open after a few lines, so the tool would
    // wait for more forever; output: a pipe whose reader is gone.
    int input[2], output[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    close(output[0]);
    const std::string lines = "3 4 5\n6 8 10\n";
    ASSERT_EQ(write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    const ToolRun run = run_batch_tool_on({"-j", threads}, input[0], output[1], 60);
    close(input[0]);
    close(input[1]);
    close(output[1]);
    EXPECT_EQ(run.signal, 0) << threads;
    EXPECT_EQ(run.status, 0) << threads;
    EXPECT_EQ(run.err, "") << threads;
  }
}

TEST(BatchToolFailure, ALineOfAGigabyteInBoundedMemory) {
  const char* configured = std::getenv("HERON_BATCH_LONG_LINE");
  const std::size_t size =
      configured ? std::strtoull(configured, nullptr, 10) : (std::size_t{1} << 30);
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ScratchDir dir;
  const int output = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The line is made as it is read, never stored.
  std::thread writer([&] {
    std::string block(1 << 16, 'x');
    const std::string head = "3 4 5 ";
    bool ok = write(input[1], head.data(), head.size()) > 0;
    for (std::size_t sent = 0; ok && sent < size; sent += block.size()) {
      ok = write(input[1], block.data(), std::min(block.size(), size - sent)) > 0;
    }
    const std::string tail = "\n6 8 10\n";
    if (ok) ok = write(input[1], tail.data(), tail.size()) > 0;
    close(input[1]);
  });
  long max_rss_kb = 0;
  const ToolRun run = run_batch_tool_on({"-j", "2"}, input[0], output, 600, &max_rss_kb);
  close(input[0]);
  writer.join();
  close(output);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("out").value_or(""), "s=6.00\ns=24.00\n");
  EXPECT_LT(max_rss_kb, 64 * 1024) << "peak memory for a line of " << size << " bytes";
}

}  // namespace
}  // namespace heron_test
