// heron-batch's --check --tree, --expect and --trace as a process: a clean
// corpus made by running heron checks with no difference and leaves the tree
// as it was; each planted difference (a changed digit, a missing output.txt,
// an output.txt where heron leaves none, LF for CR LF, an extra or a missing
// expected line) is reported, alone, with the status for "some differ".
#include <gtest/gtest.h>
#include <heron/trace.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "random_inputs.h"
#include "run_cases.h"
#include "tool_process.h"

namespace heron_test {
namespace {

namespace fs = std::filesystem;

constexpr int exit_differ = 3;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every entry under `top` with its kind, bytes and modification time: what
// "writes nothing in the tree" must leave unchanged.
std::map<std::string, std::string> snapshot(const fs::path& top) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    std::string state = entry.is_directory() ? "dir" : heron::test::read_bytes(entry.path());
    state += "@" + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    entries[entry.path().string()] = state;
  }
  return entries;
}

// A corpus of case folders: the end-to-end table and random inputs, with the
// outputs heron-batch's tree mode (heron run in each folder) leaves.
class CheckTree : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = fs::temp_directory_path() /
           ("heron-check-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(top_);
    int n = 0;
    for (const RunCase& c : run_cases) add(c.input, n++);
    for (const char* input : {"6 8 10", "5 12 13", "3,4,5"}) add(input, n++);
    std::mt19937_64 rng(99);
    for (int i = 0; i < 300; ++i) add(random_input(rng), n++);
    const ToolRun made = run_batch_tool({"-j", "2", "--tree", top_.string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  void TearDown() override { fs::remove_all(top_); }

  void add(const std::string& input, int n) {
    const fs::path folder = top_ / ("case" + std::to_string(n));
    fs::create_directory(folder);
    heron::test::write_bytes(folder / "input.txt", input);
  }
  fs::path folder(const std::string& input) {
    for (const auto& entry : fs::directory_iterator(top_))
      if (heron::test::read_bytes(entry.path() / "input.txt") == input) return entry.path();
    return {};
  }
  ToolRun check(const std::string& jobs = "2") {
    return run_batch_tool({"-j", jobs, "--check", "--tree", top_.string()});
  }

  fs::path top_;
};

TEST_F(CheckTree, CleanCorpusHasNoDifferenceAndStaysAsItWas) {
  const auto before = snapshot(top_);
  for (const char* jobs : {"1", "4"}) {
    const ToolRun run = check(jobs);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t cases = std::size(run_cases) + 303;
    EXPECT_EQ(run.out, "cases: " + std::to_string(cases) + "\nsame: " + std::to_string(cases) +
                           "\ndiffer: 0\n");
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(snapshot(top_), before);
}

TEST_F(CheckTree, EachPlantedDifferenceIsReportedAlone) {
  struct Plant {
    const char* input;
    const char* kind;
    void (*plant)(const fs::path& folder);
    const char* stored;  // as the line shows it
    const char* heron;
  };
  const Plant plants[] = {
      {"3 4 5", "changed", [](const fs::path& f) { heron::test::write_bytes(f / "output.txt", "s=6.01\r\n"); },
       "stored \"s=6.01\\r\\n\"", "heron \"s=6.00\\r\\n\""},
      {"6 8 10", "changed", [](const fs::path& f) { heron::test::write_bytes(f / "output.txt", "s=24.00\n"); },
       "stored \"s=24.00\\n\"", "heron \"s=24.00\\r\\n\""},
      {"5 12 13", "missing", [](const fs::path& f) { fs::remove(f / "output.txt"); }, "stored none",
       "heron \"s=30.00\\r\\n\""},
      {"3,4,5", "unexpected", [](const fs::path& f) { heron::test::write_bytes(f / "output.txt", "s=6.00\r\n"); },
       "stored \"s=6.00\\r\\n\"", "heron none (Runtime error 106 at 00401057)"},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.input);
    const fs::path f = folder(p.input);
    ASSERT_FALSE(f.empty());
    const std::string kept = fs::exists(f / "output.txt") ? heron::test::read_bytes(f / "output.txt") : "";
    const bool had = fs::exists(f / "output.txt");
    p.plant(f);
    const auto before = snapshot(top_);
    const ToolRun run = check();
    EXPECT_EQ(run.status, exit_differ) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], f.string() + "\t" + p.kind + "\t" + p.stored + "\t" + p.heron);
    EXPECT_EQ(lines[1], "cases: " + std::to_string(std::size(run_cases) + 303));
    EXPECT_EQ(lines[3], "differ: 1");
    EXPECT_EQ(lines[4], std::string("  ") + p.kind + ": 1");
    EXPECT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(snapshot(top_), before);
    // Put back for the next plant.
    if (had) {
      heron::test::write_bytes(f / "output.txt", kept);
    } else {
      fs::remove(f / "output.txt");
    }
  }
}

// An output.txt that is no regular file cannot hold stored bytes: a FIFO
// (which a read would wait on for ever) and a directory are reported as such.
TEST_F(CheckTree, AnOutputThatIsNoFileIsUnreadable) {
  const fs::path fifo_case = folder("3 4 5"), directory_case = folder("6 8 10");
  fs::remove(fifo_case / "output.txt");
  ASSERT_EQ(mkfifo((fifo_case / "output.txt").c_str(), 0644), 0);
  fs::remove(directory_case / "output.txt");
  fs::create_directory(directory_case / "output.txt");
  const ToolRun run = check();
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = lines_of(run.out);
  const std::vector<std::string> expected = {
      fifo_case.string() + "\tunreadable\toutput.txt: not a regular file",
      directory_case.string() + "\tunreadable\toutput.txt: not a regular file"};
  std::vector<std::string> reported(lines.begin(), lines.begin() + 2);
  std::sort(reported.begin(), reported.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(reported, sorted) << run.out;
  EXPECT_EQ(lines[4], "differ: 2");
  EXPECT_EQ(lines[5], "  unreadable: 2");
}

// An input.txt that is a FIFO is not waited on (nobody will write it): the
// folder is unreadable, and the other folders are still checked.
TEST_F(CheckTree, AnInputThatIsAFifoIsNotWaitedOn) {
  const fs::path fifo_case = folder("3 4 5");
  fs::remove(fifo_case / "input.txt");
  ASSERT_EQ(mkfifo((fifo_case / "input.txt").c_str(), 0644), 0);
  const ToolRun run = check();
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_FALSE(lines.empty()) << run.out;
  EXPECT_EQ(lines[0], fifo_case.string() + "\tunreadable\tinput.txt: not a regular file") << run.out;
  EXPECT_NE(run.out.find("  unreadable: 1"), std::string::npos) << run.out;
}

// --expect against heron-batch's own output of the same lines.
class Expect : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("heron-expect-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
    std::mt19937_64 rng(5);
    std::string text;
    for (int i = 0; i < 2000; ++i) {
      std::string input = random_input(rng);
      for (char& ch : input)
        if (ch == '\n') ch = ' ';
      text += input + "\n";
    }
    text += "3 4 5\n";
    heron::test::write_bytes(input(), text);
    const ToolRun made = run_batch_tool({input().string()});
    ASSERT_EQ(made.status, 0);
    expected_ = lines_of(made.out);
    ASSERT_EQ(expected_.size(), 2001u);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path input() const { return dir_ / "cases.txt"; }
  ToolRun expect(const std::vector<std::string>& lines, const std::string& jobs = "3") {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    heron::test::write_bytes(dir_ / "expected.txt", text);
    return run_batch_tool(
        {"-j", jobs, "--expect", (dir_ / "expected.txt").string(), input().string()});
  }

  fs::path dir_;
  std::vector<std::string> expected_;
};

TEST_F(Expect, OwnOutputHasNoDifference) {
  for (const char* jobs : {"1", "3"}) {
    const ToolRun run = expect(expected_, jobs);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "lines: 2001\nsame: 2001\ndiffer: 0\n");
  }
}

TEST_F(Expect, EachPlantedDifferenceIsReportedAlone) {
  auto changed = expected_;
  changed.back() = "s=6.01";
  auto missing = expected_;
  missing.pop_back();
  auto extra = expected_;
  extra.push_back("s=1.00");
  auto crlf = expected_;
  crlf.back() += "\r";
  struct Plant {
    std::vector<std::string> lines;
    std::string line;
    std::string kind;
  };
  const Plant plants[] = {
      {changed, "line 2001\tinput \"3 4 5\"\texpected \"s=6.01\"\theron \"s=6.00\"",
       "other result"},
      {missing, "line 2001\tinput \"3 4 5\"\texpected none\theron \"s=6.00\"", "no expected line"},
      {extra, "line 2002\tinput none\texpected \"s=1.00\"\theron none", "no input line"},
      {crlf, "line 2001\tinput \"3 4 5\"\texpected \"s=6.00\\r\"\theron \"s=6.00\"",
       "other result"},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.kind);
    const ToolRun run = expect(p.lines);
    EXPECT_EQ(run.status, exit_differ) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], p.line);
    EXPECT_EQ(lines[1], "lines: 2001");
    EXPECT_EQ(lines[3], "differ: 1");
    EXPECT_EQ(lines[4], "  " + p.kind + ": 1");
  }
}

TEST(ExpectFile, UnreadableExpectedIsAFailureNotADifference) {
  const ToolRun run = run_batch_tool({"--expect", "/nonexistent/expected.txt"}, "3 4 5\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot read '/nonexistent/expected.txt'"), std::string::npos) << run.err;
}

// --trace: one table per line, in input order whatever -j; JSON Lines whose
// result_line is line mode's, each holding the library's trace of its own
// line (not one left from another line of its batch or another thread's).
TEST(Trace, TablesAndJsonLinesFollowTheLines) {
  std::mt19937_64 rng(11);
  std::string text;
  for (int i = 0; i < 200; ++i) {
    std::string input = random_input(rng);
    for (char& ch : input)
      if (ch == '\n') ch = ' ';
    text += input + "\n";
  }
  const std::vector<std::string> results = lines_of(run_batch_tool({}, text).out);
  ASSERT_EQ(results.size(), 200u);

  const ToolRun table = run_batch_tool({"-j", "3", "--trace"}, text);
  EXPECT_EQ(table.status, 0);
  std::size_t headings = 0;
  for (const std::string& line : lines_of(table.out)) headings += line.starts_with("line ");
  EXPECT_EQ(headings, 200u);

  const ToolRun json = run_batch_tool({"-j", "3", "--trace", "--format", "json"}, text);
  EXPECT_EQ(json.status, 0);
  const std::vector<std::string> objects = lines_of(json.out);
  ASSERT_EQ(objects.size(), 200u);
  const auto trace = std::make_unique<heron::Trace>();
  std::string own(heron::trace_json_room, '\0');
  std::istringstream inputs(text);
  std::string input;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    std::getline(inputs, input);
    heron::trace_case(input, *trace);
    const std::size_t size = heron::write_trace_json(*trace, own.data(), own.size());
    EXPECT_TRUE(objects[i].ends_with("\"traced\":true," + own.substr(1, size - 1))) << i;
    EXPECT_TRUE(objects[i].starts_with("{\"line_number\":" + std::to_string(i + 1) + ",")) << i;
    // The result line as a JSON string: the report and output lines hold no
    // character JSON escapes.
    EXPECT_NE(objects[i].find("\"result_line\":\"" + results[i] + "\""), std::string::npos) << i;
    EXPECT_TRUE(objects[i].ends_with("}}")) << i;
  }
}

// A line that fills a batch (32 KiB without its line feed) runs as it is
// read: it is not traced (its start alone could explain another case), and
// its result is the whole line's. One byte shorter is traced as any line.
TEST(Trace, ALineOf32KiBOrMoreIsNotTracedButResults) {
  const std::string note = "\n32 KiB or longer, not traced; its result: s=6.00\n";
  struct Case {
    std::size_t length;  // without the line feed
    bool traced;
  } const cases[] = {{32 * 1024 - 1, true}, {32 * 1024, false}, {100005, false}};
  for (const Case& c : cases) {
    const std::string line = std::string(c.length - 5, ' ') + "3 4 5\n";
    const ToolRun table = run_batch_tool({"--trace"}, line);
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.out.find(note) == std::string::npos, c.traced)
        << c.length << ": " << table.out.substr(0, 300);
    const ToolRun json = run_batch_tool({"--trace", "--format", "json"}, line);
    EXPECT_EQ(json.out.find("\"traced\":false,\"status\":0,\"result_line\":\"s=6.00\"}\n") ==
                  std::string::npos,
              c.traced)
        << c.length;
  }
}

TEST(Trace, ModesRefuseEachOther) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--trace", "--tree", "x"},
        {"--check", "x"},
        {"--format", "json"},
        {"--trace", "--format", "xml"},
        {"--expect", "e", "--tree", "x"},
        {"--check", "--tree", "--report", "r", "x"}}) {
    const ToolRun run = run_batch_tool(arguments);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace heron_test
