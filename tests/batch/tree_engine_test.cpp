// Tree mode's engine in-process: a case runs in the folder the walk found,
// even when that folder is swapped for a link before the case runs (held at
// the walk's seam, after the folder was found and before it is handed on).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/tree_engine.h"
#include "target_abilities.h"

namespace fs = std::filesystem;

namespace {

#if !defined(_WIN32)

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each case as "folder status report", the folder relative to `top`.
class Lines final : public heron::batch::CaseSink {
 public:
  explicit Lines(fs::path top) : top_(std::move(top)) {}
  std::optional<heron::batch::Failure> take(std::string_view folder, int status,
                                            std::string_view report) override {
    lines.push_back(fs::path(folder).lexically_relative(top_).generic_string() + " " +
                    std::to_string(status) + " " + std::string(report));
    return std::nullopt;
  }
  std::vector<std::string> lines;

 private:
  fs::path top_;
};

TEST(TreeEngine, ACaseRunsInTheFolderFoundThoughItIsSwappedForALink) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  const fs::path top =
      fs::temp_directory_path() /
      ("heron-engine-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(top);
  const fs::path tree = top / "t";
  for (const char* folder : {"t/a", "t/y", "out"}) fs::create_directories(top / folder);
  std::ofstream(tree / "a/input.txt") << "3 4 5";
  std::ofstream(tree / "y/input.txt") << "6 8 10";
  std::ofstream(top / "out/input.txt") << "5 12 13";

  for (const unsigned threads : {1u, 4u}) {
    Lines sink(tree);
    heron::batch::TreeEngine engine(threads, sink);
    engine.set_folder_hook([&](std::string_view folder) {
      if (fs::path(folder) != tree / "y") return;
      fs::rename(tree / "y", top / "y-moved");
      fs::create_directory_symlink("../out", tree / "y");
    });
    EXPECT_FALSE(engine.run(tree.string(), [](const heron::batch::Failure&) { FAIL(); }));
    EXPECT_FALSE(engine.finish());
    EXPECT_EQ(sink.lines, std::vector<std::string>({"a 0 ", "y 0 "})) << threads;
    EXPECT_EQ(read_file(top / "y-moved/output.txt"), "s=24.00\r\n") << threads;
    EXPECT_FALSE(fs::exists(top / "out/output.txt")) << threads;
    // Back as it was for the next round.
    fs::remove(tree / "y");
    fs::rename(top / "y-moved", tree / "y");
    fs::remove(tree / "y/output.txt");
  }
  fs::remove_all(top);
}

// A FIFO put in place of input.txt after its kind was asked and before the
// case runs: the run refuses it rather than wait for a writer, and the case
// is reported as not run, with its kind.
TEST(TreeEngine, AFifoPutInPlaceJustBeforeTheRunIsNotWaitedOn) {
  HERON_NEEDS_PIPES();
  const fs::path top =
      fs::temp_directory_path() /
      ("heron-engine-fifo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(top);
  for (const char* folder : {"a", "y"}) {
    fs::create_directories(top / folder);
    std::ofstream(top / folder / "input.txt") << "3 4 5";
  }
  Lines sink(top);
  {
    heron::batch::TreeEngine engine(2, sink);
    engine.set_run_hook([&](std::string_view folder) {
      if (fs::path(folder) != top / "y") return;
      fs::remove(top / "y/input.txt");
      ASSERT_EQ(mkfifo((top / "y/input.txt").c_str(), 0644), 0);
    });
    EXPECT_FALSE(engine.run(top.string(), [](const heron::batch::Failure&) { FAIL(); }));
    EXPECT_FALSE(engine.finish());
    EXPECT_EQ(engine.summary().not_run[static_cast<int>(heron::batch::InputKind::fifo)], 1u);
  }
  EXPECT_EQ(sink.lines, std::vector<std::string>({"a 0 ", "y -1 input.txt is a FIFO"}));
  EXPECT_FALSE(fs::exists(top / "y/output.txt"));
  fs::remove_all(top);
}

// Few descriptors to spare (a hard limit of 128) and 8 threads: the engine
// holds no more folders than leaves room for the cases' own files, so every
// case of 300 opens its input.txt and output.txt and succeeds (none ends with
// error 4, too many open files). In a child process, whose limit is its own.
TEST(TreeEngine, FewDescriptorsToSpareStillRunEveryCase) {
  HERON_NEEDS_PROCESSES();
  const fs::path top =
      fs::temp_directory_path() /
      ("heron-engine-limit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(top);
  for (int i = 0; i < 300; ++i) {
    fs::create_directories(top / std::to_string(i));
    std::ofstream(top / std::to_string(i) / "input.txt") << "3 4 5";
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{128, 128};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    Lines sink(top);
    bool walked = true;
    {
      heron::batch::TreeEngine engine(8, sink);
      static_cast<void>(
          engine.run(top.string(), [&](const heron::batch::Failure&) { walked = false; }));
      static_cast<void>(engine.finish());
    }
    std::size_t succeeded = 0;
    for (const std::string& line : sink.lines) succeeded += line.ends_with(" 0 ");
    _exit(!walked ? 2 : succeeded == 300 && sink.lines.size() == 300 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a case failed; 2: the walk failed; 3: no limit set";
  fs::remove_all(top);
}

#endif

}  // namespace
