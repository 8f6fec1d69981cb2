// heron-batch's own files held under heron's sharing rules, and tree mode over
// trees a hostile user made: a case that reaches the report or standard output
// through a link, a report named as a case's own file, an input file another
// program writes, an input.txt that is a FIFO or a device, a tree deeper than the
// path limit, and tops that overlap. (A tree changed while it is walked is
// held at the walk's seam in tree_walk_test.cpp and tree_engine_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "heron_process.h"
#include "report_fields.h"
#include "tool_process.h"

namespace heron_test {
namespace {

namespace fs = std::filesystem;

void make_case(const fs::path& folder, const std::string& input = "3 4 5") {
  fs::create_directories(folder);
  heron::test::write_bytes(folder / "input.txt", input);
}

// The report's lines by folder (relative to `top`); every line must parse.
std::map<std::string, ReportFields> read_report(const fs::path& report, const fs::path& top) {
  std::map<std::string, ReportFields> lines;
  std::ifstream in(report, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const auto fields = parse_report_line(line);
    EXPECT_TRUE(fields.has_value()) << line;
    if (!fields) continue;
    const std::string name = fs::path(fields->folder).lexically_relative(top).generic_string();
    EXPECT_EQ(lines.count(name), 0u) << "reported twice: " << name;
    lines[name] = *fields;
  }
  return lines;
}

// A case whose output.txt is a link to heron-batch's own descriptors
// (standard input, output and error, and whichever of 3..12 the report got):
// a link in a case folder is not followed for writing, so the case is not
// run, and neither the file standard input comes from nor the one standard
// error goes to, nor the report, receives a result.
TEST(BatchTreeSafety, ACaseCannotWriteThroughALinkToTheToolsOwnFiles) {
  ScratchDir scratch;
  const fs::path top = fs::path(scratch.path()) / "t";
  for (int i = 0; i < 200; ++i) make_case(top / ("d" + std::to_string(100 + i)));
  for (int fd = 0; fd <= 12; ++fd) {
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd),
                       top / ("d" + std::to_string(200 + fd)) / "output.txt");
  }
  scratch.write("sin", "standard input\n");
  scratch.write("serr", "");
  const fs::path report = fs::path(scratch.path()) / "r.tsv";
  ToolSetup setup;
  setup.input = open(scratch.file("sin").c_str(), O_RDONLY | O_CLOEXEC);
  setup.error = open(scratch.file("serr").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  setup.output = open(scratch.file("sout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const ToolRun run =
      run_batch_tool_with({"-j1", "--tree", "--report", report.string(), top.string()}, setup);
  close(setup.input);
  close(setup.error);
  close(setup.output);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(heron::test::read_bytes(scratch.file("sin")), "standard input\n");
  EXPECT_EQ(heron::test::read_bytes(scratch.file("serr")), "");
  EXPECT_EQ(heron::test::read_bytes(scratch.file("sout")),
            "cases: 200\nsuccesses: 187\nnot run, output.txt a link: 13\n");
  // Every line of the report is a report line (none is a case's "s=6.00").
  const auto lines = read_report(report, top);
  ASSERT_EQ(lines.size(), 200u);
  const std::string bytes = heron::test::read_bytes(report);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 200);
  EXPECT_EQ(bytes.find("s=6.00"), std::string::npos);
  for (const auto& [name, fields] : lines) {
    const int number = std::stoi(name.substr(1));
    const bool linked = number >= 200 && number <= 212;
    EXPECT_EQ(fields.status, linked ? "-" : "0") << name;
    if (linked) {
      EXPECT_EQ(fields.report, "output.txt is a link") << name;
    }
  }
}

// Standard output a file that a case's output.txt is another name of (a hard
// link): the case is refused with 32, as against a file another program
// holds, and the summary comes out whole. (The report is never a case's
// file: it is not made then.)
TEST(BatchTreeSafety, StandardOutputIsHeldAgainstTheCases) {
  ScratchDir scratch;
  const fs::path top = fs::path(scratch.path()) / "t";
  for (const char* folder : {"a", "b"}) make_case(top / folder);
  const fs::path summary = fs::path(scratch.path()) / "summary.txt";
  scratch.write("summary.txt", "");
  fs::create_hard_link(summary, top / "b" / "output.txt");
  const ToolRun run = run_batch_tool({"--tree", top.string()}, "", summary.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(heron::test::read_bytes(summary), "cases: 2\nsuccesses: 1\nerror 32: 1\n");
}

// Line mode's input files are held as heron holds input.txt: one that
// another program writes under heron's rules is refused with a message (the
// others still run); one that others only read is read.
TEST(BatchTreeSafety, AnInputAnotherProgramWritesIsRefused) {
  ScratchDir dir;
  dir.write("read.txt", "3 4 5\n");
  dir.write("written.txt", "6 8 10\n");
  const int reader = open(dir.file("read.txt").c_str(), O_RDONLY | O_CLOEXEC);
  const int writer = open(dir.file("written.txt").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
  ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  const ToolRun run = run_batch_tool({dir.file("written.txt"), dir.file("read.txt")});
  close(reader);
  close(writer);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "s=6.00\n");
  EXPECT_EQ(run.err, "heron-batch: cannot read '" + dir.file("written.txt") +
                         "': another program holds it (sharing violation)\n");
}

// A FIFO nobody writes, a device that never ends and a socket as input.txt,
// a FIFO nobody reads, a device and a link as output.txt: those cases are not
// run (the run would wait for ever, or write outside the folder), and are
// reported with what the file is; the others run.
TEST(BatchTreeSafety, FilesThatAreNotRegularAreReportedNotRun) {
  ScratchDir scratch;
  const fs::path top = fs::path(scratch.path()) / "t";
  for (const char* folder : {"a", "fifo", "zero", "z", "ofifo", "onull", "olink"}) {
    fs::create_directories(top / folder);
  }
  heron::test::write_bytes(top / "a/input.txt", "3 4 5");
  heron::test::write_bytes(top / "z/input.txt", "6 8 10");
  ASSERT_EQ(mkfifo((top / "fifo/input.txt").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", top / "zero/input.txt");
  for (const char* folder : {"ofifo", "onull", "olink"})
    heron::test::write_bytes(top / folder / "input.txt", "3 4 5");
  ASSERT_EQ(mkfifo((top / "ofifo/output.txt").c_str(), 0644), 0);
  // The null device (1, 3), where this test may make one (as root).
  static_cast<void>(mknod((top / "onull/output.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)));
  heron::test::write_bytes(top / "kept", "kept");
  fs::create_symlink(top / "kept", top / "olink/output.txt");
  const fs::path report = fs::path(scratch.path()) / "r.tsv";
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int output =
      open((fs::path(scratch.path()) / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const ToolRun run = run_batch_tool_on(
      {"-j2", "--tree", "--report", report.string(), top.string()}, input, output, 60);
  close(input);
  close(output);
  ASSERT_EQ(run.signal, 0) << "the run did not end";
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = read_report(report, top);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.at("fifo"), (ReportFields{(top / "fifo").string(), "-", "input.txt is a FIFO"}));
  EXPECT_EQ(lines.at("zero"),
            (ReportFields{(top / "zero").string(), "-", "input.txt is a character device"}));
  EXPECT_EQ(lines.at("ofifo"),
            (ReportFields{(top / "ofifo").string(), "-", "output.txt is a FIFO"}));
  EXPECT_EQ(lines.at("olink"),
            (ReportFields{(top / "olink").string(), "-", "output.txt is a link"}));
  EXPECT_EQ(lines.at("a").status, "0");
  EXPECT_EQ(lines.at("z").status, "0");
  // A device made where this test may (else a case as any other).
  const bool device = fs::is_character_file(top / "onull/output.txt");
  EXPECT_EQ(lines.at("onull").report, device ? "output.txt is a character device" : "");
  EXPECT_EQ(heron::test::read_bytes(fs::path(scratch.path()) / "out"),
            std::string("cases: 7\nsuccesses: ") + (device ? "2" : "3") +
                "\nnot run, input.txt a FIFO: 1\nnot run, input.txt a character device: 1\n" +
                "not run, output.txt a link: 1\nnot run, output.txt a FIFO: 1\n" +
                (device ? "not run, output.txt a character device: 1\n" : ""));
  EXPECT_FALSE(fs::exists(top / "fifo/output.txt"));
  EXPECT_EQ(heron::test::read_bytes(top / "kept"), "kept");
}

// The same tree given twice, and a tree with a folder inside it: each folder
// is a case once, where it was first met.
TEST(BatchTreeSafety, AFolderIsACaseOncePerRun) {
  ScratchDir scratch;
  const fs::path top = fs::path(scratch.path()) / "t";
  for (const char* folder : {"a", "a/inner", "b"}) make_case(top / folder);
  const fs::path report = fs::path(scratch.path()) / "r.tsv";
  const ToolRun run = run_batch_tool({"--tree", "--report", report.string(), top.string(),
                                      top.string(), (top / "a").string(), top.string() + "/"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "cases: 3\nsuccesses: 3\n");
  EXPECT_EQ(read_report(report, top).size(), 3u);
}

// Removes a chain of folders named `name` under `top`, a level per step (by
// moving the rest of the chain up), as no path reaches its bottom.
void remove_chain(const fs::path& top, const char* name) {
  const int at = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string inner = std::string(name) + "/" + name;
  while (renameat(at, inner.c_str(), at, "chain-rest") == 0) {
    fs::remove_all(top / name);
    renameat(at, "chain-rest", at, name);
  }
  fs::remove_all(top / name);
  close(at);
}

// The peak memory allowed for a deep tree's run: the address sanitizer's
// shadow memory and quarantine add tens of megabytes to heron-batch's own few.
#if defined(__SANITIZE_ADDRESS__)
constexpr long deep_tree_rss_kb = 128 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long deep_tree_rss_kb = 128 * 1024;
#else
constexpr long deep_tree_rss_kb = 32 * 1024;
#endif
#else
constexpr long deep_tree_rss_kb = 32 * 1024;
#endif

// Past PATH_MAX two ways: 3000 levels of a one-letter name, a case at every
// hundredth; 300 levels of a 250-letter name, whose deepest case's name in
// the report is longer than a batch of names (64 KiB). Every case runs and
// writes its output.txt, in memory that does not grow with the depth squared
// (which took 180 MB at 2000 levels, and failed at 3000).
TEST(BatchTreeSafety, ATreePastThePathLimitRunsInBoundedMemory) {
  struct Shape {
    int depth;
    std::size_t name_length;
    int case_every;
  };
  for (const Shape shape : {Shape{3000, 1, 100}, Shape{300, 250, 150}}) {
    const std::string name(shape.name_length, 'd');
    ASSERT_GT(shape.depth * (name.size() + 1), static_cast<std::size_t>(PATH_MAX));
    const fs::path top =
        fs::path(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path()) /
        ("heron-deep-" + std::to_string(getpid()));
    fs::remove_all(top);
    fs::create_directories(top);
    int level = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(level, 0);
    for (int i = 1; i <= shape.depth; ++i) {
      ASSERT_EQ(mkdirat(level, name.c_str(), 0755), 0);
      const int next = openat(level, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(next, 0);
      close(level);
      level = next;
      if (i % shape.case_every == 0) {
        const int input = openat(level, "input.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(write(input, "3 4 5", 5), 5);
        close(input);
      }
    }
    const int bottom = level;

    const fs::path report = top / "r.tsv";
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open((top / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    long max_rss_kb = 0;
    const ToolRun run =
        run_batch_tool_on({"-j2", "--tree", "--report", report.string(), top.string()}, input,
                          output, 120, &max_rss_kb);
    close(input);
    close(output);
    const int cases = shape.depth / shape.case_every;
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
    EXPECT_EQ(heron::test::read_bytes(top / "out"),
              "cases: " + std::to_string(cases) + "\nsuccesses: " + std::to_string(cases) + "\n");
    struct stat st;
    EXPECT_EQ(fstatat(bottom, "output.txt", &st, 0), 0);
    EXPECT_EQ(st.st_size, 8);
    EXPECT_LT(max_rss_kb, deep_tree_rss_kb);
    // --check walks the same way: every case tree mode has just run is the same.
    const ToolRun check = run_batch_tool({"-j2", "--check", "--tree", top.string()});
    EXPECT_EQ(check.status, 0) << check.out.substr(0, 300);
    EXPECT_EQ(check.out, "cases: " + std::to_string(cases) + "\nsame: " + std::to_string(cases) +
                             "\ndiffer: 0\n");
    const auto lines = read_report(report, top);
    // (No ASSERT here: the chain is removed below whatever the outcome.)
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(cases));
    if (!lines.empty()) {
      EXPECT_EQ(lines.rbegin()->first.size(), shape.depth * (name.size() + 1) - 1);
    }
    close(bottom);
    remove_chain(top, name.c_str());
    fs::remove_all(top);
  }
}

}  // namespace
}  // namespace heron_test
