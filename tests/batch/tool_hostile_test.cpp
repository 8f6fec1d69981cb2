// heron-batch asked what a hostile user would ask: a report naming a case's
// file, an expected file that is standard output, a reader that goes away
// after a difference, `-` for each file option, memory running out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "heron_process.h"
#include "tool_process.h"

namespace heron_test {
namespace {

using heron::test::read_bytes;

// A tree of `count` folders d0.. with input.txt "3 4 5".
std::string make_tree(const ScratchDir& dir, int count) {
  const std::string top = dir.file("t");
  for (int i = 0; i < count; ++i) {
    std::filesystem::create_directories(top + "/d" + std::to_string(i));
    dir.write("t/d" + std::to_string(i) + "/input.txt", "3 4 5");
  }
  return top;
}

// The report is never a file of a case: not by its name, not through a link,
// not by another name (a hard link). It is not made (said at once, status 1),
// the cases still run, and the case's file keeps its bytes.
TEST(BatchHostile, TheReportIsNeverAFileOfACase) {
  ScratchDir dir;
  const std::string top = make_tree(dir, 3);
  ASSERT_EQ(symlink((top + "/d1/input.txt").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(link((top + "/d2/input.txt").c_str(), dir.file("hard").c_str()), 0);
  for (const std::string& report :
       {top + "/d0/input.txt", top + "/d0/output.txt", top + "/d0/../d1/input.txt",
        dir.file("link"), dir.file("hard"), top + "/input.txt"}) {
    const ToolRun run = run_batch_tool({"--tree", "--report", report, top});
    EXPECT_EQ(run.status, 1) << report;
    EXPECT_NE(run.err.find("a file of a case of the tree"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "cases: 3\nsuccesses: 3\n") << report;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(read_bytes(top + "/d" + std::to_string(i) + "/input.txt"), "3 4 5") << report;
    }
  }
  // A file of that name outside the trees is a report as any other.
  const ToolRun outside = run_batch_tool({"--tree", "--report", dir.file("input.txt"), top});
  EXPECT_EQ(outside.status, 0) << outside.err;
  EXPECT_NE(read_bytes(dir.file("input.txt")).find(top + "/d2\t0\t\n"), std::string::npos);
}

// A FIFO nobody reads as the report is refused at once, not waited on; the
// cases still run.
TEST(BatchHostile, AReportThatIsAFifoNobodyReadsIsNotWaitedOn) {
  ScratchDir dir;
  const std::string top = make_tree(dir, 2);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ToolSetup setup;
  setup.seconds = 30;
  const ToolRun run = run_batch_tool_with({"--tree", "--report", dir.file("fifo"), top}, setup);
  ASSERT_EQ(run.signal, 0) << "the run waited on the FIFO";
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write '" + dir.file("fifo") + "'"), std::string::npos) << run.err;
}

// `--expect f ... >> f` would read its own differences back as expected
// lines: refused as `heron-batch f >> f` is, before any case runs.
TEST(BatchHostile, AnExpectedFileThatIsStandardOutputIsRefused) {
  ScratchDir dir;
  dir.write("cases", "3 4 5\n1 1 1\n");
  dir.write("f", "s=6.00\n");
  const int output = open(dir.file("f").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(output, 0);
  const ToolRun run =
      run_batch_tool_on({"--expect", dir.file("f"), dir.file("cases")}, -1, output, 60);
  close(output);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot read '" + dir.file("f") + "': input file is output file"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_bytes(dir.file("f")), "s=6.00\n");
}

// A reader that went away does not hide a difference found: 3, not 0. With
// nothing different the run still ends quietly with 0.
TEST(BatchHostile, AClosedPipeDoesNotHideADifference) {
  ScratchDir dir;
  const std::string top = make_tree(dir, 4);
  dir.write("cases", "3 4 5\n3 4 5\n");
  dir.write("same", "s=6.00\ns=6.00\n");
  dir.write("other", "s=6.00\ns=7.00\n");
  const ToolRun ran = run_batch_tool({"--tree", top});
  ASSERT_EQ(ran.status, 0);
  dir.write("t/d2/output.txt", "s=1.00\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
  } const cases[] = {
      {{"--check", "--tree", top}, 3},
      {{"-j", "3", "--check", "--tree", top}, 3},
      {{"--expect", dir.file("other"), dir.file("cases")}, 3},
      {{"-j", "2", "--expect", dir.file("other"), dir.file("cases")}, 3},
      {{"--expect", dir.file("same"), dir.file("cases")}, 0},
  };
  for (const Case& c : cases) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);  // the reader is gone before the first write
    const ToolRun run = run_batch_tool_on(c.arguments, -1, ends[1], 60);
    close(ends[1]);
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments.back() << run.err;
    EXPECT_EQ(run.err, "") << c.arguments.back();
  }
}

// `-` is standard input for --expect (then the cases come from files) and
// standard output for --report (the report, then the summary).
TEST(BatchHostile, DashIsAStandardStreamForEveryFileOption) {
  ScratchDir dir;
  const std::string top = make_tree(dir, 2);
  dir.write("cases", "3 4 5\n1 1 1\n");
  const ToolRun expect = run_batch_tool({"--expect", "-", dir.file("cases")}, "s=6.00\ns=0.00\n");
  EXPECT_EQ(expect.status, 3);
  EXPECT_NE(expect.out.find("line 2\tinput \"1 1 1\"\texpected \"s=0.00\"\theron \"s=0.43\""),
            std::string::npos)
      << expect.out;
  EXPECT_FALSE(std::filesystem::exists("-"));

  const ToolRun report = run_batch_tool({"--tree", "--report", "-", top});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.out, top + "/d0\t0\t\n" + top + "/d1\t0\t\ncases: 2\nsuccesses: 2\n");

  // Standard input cannot feed both the expected lines and the cases.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--expect", "-"}, {"--expect", "-", dir.file("cases"), "-"}}) {
    const ToolRun both = run_batch_tool(arguments, "s=6.00\n");
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--expect -: standard input is read for the cases already"),
              std::string::npos)
        << both.err;
  }
}

// The address sanitizer maps terabytes of shadow memory at start: a limit on
// the address space stops such a build before main.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Memory that runs out, at any point of a run and on any thread, ends it with
// a message and status 1, never by a signal; what it printed are whole
// results. The limits step through the start of the run, where the threads,
// their stacks and the buffers are made.
TEST(BatchHostile, MemoryRunningOutIsAMessageAndStatusOne) {
  if (sanitized) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  ScratchDir dir;
  std::string cases;
  for (int i = 0; i < 20000; ++i) cases += "3 4 5\n";
  dir.write("cases", cases);
  const std::string top = make_tree(dir, 40);
  const std::vector<std::vector<std::string>> runs = {{"-j", "4", dir.file("cases")},
                                                      {"-j", "4", "--trace", dir.file("cases")},
                                                      {"-j", "4", "--tree", top},
                                                      {"-j", "4", "--check", "--tree", top}};
  int ran_out = 0;
  for (const auto& arguments : runs) {
    for (long megabytes = 4; megabytes <= 40; megabytes += 2) {
      ToolSetup setup;
      setup.address_space_limit = megabytes << 20;
      const ToolRun run = run_batch_tool_with(arguments, setup);
      ASSERT_EQ(run.signal, 0) << arguments[2] << " " << megabytes << " MiB";
      if (run.status == 127) continue;  // the loader could not map the program
      if (run.status == 1) {
        ++ran_out;
        EXPECT_NE(run.err.find("heron-batch: out of memory"), std::string::npos) << run.err;
      } else {
        EXPECT_EQ(run.status, 0) << megabytes << " MiB: " << run.err;
      }
      // Whatever was printed is whole lines.
      EXPECT_TRUE(run.out.empty() || run.out.back() == '\n') << megabytes << " MiB";
    }
  }
  EXPECT_GT(ran_out, 0) << "no limit made the runs run out of memory";
}

}  // namespace
}  // namespace heron_test
