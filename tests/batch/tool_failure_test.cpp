// heron-batch's own failures: bad arguments (2), files it cannot read or
// write (1, with the name and the system's reason), a closed pipe, a full
// disk and a file-size limit on standard output and the report, closed
// standard descriptors, an input that is the output, and memory bounded for a
// line of a gigabyte and for many threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

  // A report that cannot be made is said at once; the cases still run.
  const ToolRun report =
      run_batch_tool({"--tree", "--report", dir.file("no/such/report"), dir.path()});
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.out, "cases: 0\nsuccesses: 0\n");
  EXPECT_NE(report.err.find("cannot write '" + dir.file("no/such/report") + "'"), std::string::npos)
      << report.err;
}

// A name with a line break, a tab and a backslash, as the report writes it:
// the message stays one line and cannot forge another.
// A terminal's escape sequence (here one setting the window title) is
// written as \x1B ... \x07, never sent raw.
TEST(BatchToolFailure, NamesInMessagesAreEscaped) {
  ScratchDir dir;
  const std::string name = dir.file("forged\nheron-batch: cannot read 'x'\t\\\x1b]2;pwned\a");
  const ToolRun run = run_batch_tool({name});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "heron-batch: cannot read '" +
                         dir.file("forged\\nheron-batch: cannot read 'x'\\t\\\\\\x1B]2;pwned\\x07") +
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

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// A tree of `count` case folders c000, c001, ... each holding "3 4 5".
std::string make_numbered_tree(const ScratchDir& dir, int count) {
  const std::string top = dir.file("t");
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/c%03d", i);
    std::filesystem::create_directories(top + name);
    std::ofstream(top + name + "/input.txt") << "3 4 5";
  }
  return top;
}

int open_file(const std::string& path, int flags) {
  return open(path.c_str(), flags | O_CLOEXEC, 0644);
}

// With standard error closed the report would take its number and receive
// the messages; it is opened on the null device at start instead.
TEST(BatchToolFailure, WithStandardErrorClosedNoMessageLandsInAFile) {
  ScratchDir dir;
  const std::string top = make_numbered_tree(dir, 3);
  ToolSetup setup;
  setup.input = open_file("/dev/null", O_RDONLY);
  setup.output = open_file(dir.file("out"), O_WRONLY | O_CREAT | O_TRUNC);
  setup.error = -1;
  const ToolRun run =
      run_batch_tool_with({"--tree", "--report", dir.file("r.tsv"), top, dir.file("missing")}, setup);
  close(setup.input);
  close(setup.output);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("r.tsv").value_or(""), top + "/c000\t0\t\n" + top + "/c001\t0\t\n" + top +
                                                "/c002\t0\t\n");
  EXPECT_EQ(dir.read("out").value_or(""), "cases: 3\nsuccesses: 3\n");
}

// A file-size limit is a write failure with a message (not a signal), and
// the file is cut back to its last whole line.
TEST(BatchToolFailure, AFileSizeLimitOnStandardOutputLeavesWholeLines) {
  ScratchDir dir;
  dir.write("in.txt", repeat("3 4 5\n", 1000));
  for (const char* threads : {"1", "2"}) {
    ToolSetup setup;
    setup.input = open_file("/dev/null", O_RDONLY);
    setup.output = open_file(dir.file("o.txt"), O_WRONLY | O_CREAT | O_TRUNC);
    setup.file_size_limit = 100;
    const ToolRun run = run_batch_tool_with({"-j", threads, dir.file("in.txt")}, setup);
    close(setup.input);
    close(setup.output);
    EXPECT_EQ(run.signal, 0) << threads;
    EXPECT_EQ(run.status, 1) << threads;
    EXPECT_EQ(run.err, "heron-batch: cannot write standard output: File too large\n") << threads;
    EXPECT_EQ(dir.read("o.txt").value_or(""), repeat("s=6.00\n", 100 / 7)) << threads;
  }
}

// A report that cannot be written does not stop the run: every folder still
// runs, the summary is printed, the report keeps whole lines only, and the
// failure is said at the end with status 1.
TEST(BatchToolFailure, AReportThatCannotBeWrittenLeavesTheRunAndTheSummary) {
  ScratchDir dir;
  const std::string top = make_numbered_tree(dir, 30);
  const std::string line = top + "/c000\t0\t\n";
  struct Case {
    std::string report;
    long limit;
    std::string message;
  } const cases[] = {
      {"/dev/full", 0, "heron-batch: cannot write '/dev/full': No space left on device\n"},
      {dir.file("r.tsv"), static_cast<long>(3 * line.size() + 5),
       "heron-batch: cannot write '" + dir.file("r.tsv") + "': File too large\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(top + "/c029/output.txt");
    ToolSetup setup;
    setup.input = open_file("/dev/null", O_RDONLY);
    setup.output = open_file(dir.file("out"), O_WRONLY | O_CREAT | O_TRUNC);
    setup.file_size_limit = c.limit;
    const ToolRun run = run_batch_tool_with({"-j", "2", "--tree", "--report", c.report, top}, setup);
    close(setup.input);
    close(setup.output);
    EXPECT_EQ(run.status, 1) << c.report;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(dir.read("out").value_or(""), "cases: 30\nsuccesses: 30\n");
    EXPECT_EQ(dir.read("t/c029/output.txt").value_or(""), "s=6.00\r\n") << "the last folder ran";
    if (c.limit > 0) {
      const std::string report = dir.read("r.tsv").value_or("");
      EXPECT_EQ(report.size(), 3 * line.size()) << report;
      EXPECT_EQ(report.back(), '\n');
    }
  }
}

// An input that is the file standard output writes would be read back as
// cases without end (`heron-batch f >> f`); it is refused, as cat does.
TEST(BatchToolFailure, AnInputThatIsTheOutputIsRefused) {
  ScratchDir dir;
  dir.write("f", "3 4 5\n");
  dir.write("other", "6 8 10\n");
  struct Case {
    std::vector<std::string> arguments;
    bool input_is_f;
    std::string named;
  } const cases[] = {
      {{dir.file("f"), dir.file("other")}, false, "'" + dir.file("f") + "'"},
      {{"-j", "2", "-", dir.file("other")}, true, "standard input"},
      {{dir.file("other")}, true, ""},  // standard input, not read: no message
  };
  for (const auto& c : cases) {
    ToolSetup setup;
    setup.input = open_file(c.input_is_f ? dir.file("f") : "/dev/null", O_RDONLY);
    setup.output = open_file(dir.file("f"), O_WRONLY | O_APPEND);
    setup.seconds = 20;
    const ToolRun run = run_batch_tool_with(c.arguments, setup);
    close(setup.input);
    close(setup.output);
    if (c.named.empty()) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.status, 1) << c.named;
      EXPECT_EQ(run.err, "heron-batch: cannot read " + c.named + ": input file is output file\n");
    }
    // Only the other input's result was appended.
    EXPECT_EQ(dir.read("f").value_or(""), "3 4 5\ns=24.00\n") << c.named;
    dir.write("f", "3 4 5\n");
  }
}

// Slots and workers are made as the work needs them: one line at -j 1024
// costs about what it costs at -j 1 (it once took over 200 MB).
TEST(BatchToolFailure, MemoryDoesNotGrowWithThreadsForAShortInput) {
  long rss_kb[2] = {};
  const char* threads[2] = {"1", "1024"};
  for (int i = 0; i < 2; ++i) {
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ScratchDir dir;
    const int output = open_file(dir.file("out"), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_EQ(write(input[1], "3 4 5\n", 6), 6);
    close(input[1]);
    const ToolRun run = run_batch_tool_on({"-j", threads[i]}, input[0], output, 60, &rss_kb[i]);
    close(input[0]);
    close(output);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("out").value_or(""), "s=6.00\n");
  }
  EXPECT_LT(rss_kb[1], rss_kb[0] + 8 * 1024) << "-j 1: " << rss_kb[0] << " kB, -j 1024: " << rss_kb[1];
}

}  // namespace
}  // namespace heron_test
