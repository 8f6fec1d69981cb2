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
#include "scratch_dir.h"
#include "target_abilities.h"

namespace fs = std::filesystem;

namespace {

#if !defined(_WIN32)

// A scratch folder of this run's own (named by the run's seed), emptied.
fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() /
      (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(folder);
  return folder;
}

// Each case as "folder status report", the folder relative to `top`.
class Lines final : public heron::batch::CaseSink {
 public:
  explicit Lines(fs::path top) : top_(std::move(top)) {}
  std::optional<heron::batch::Failure> take(const heron::batch::FinishedCase& done) override {
    std::string line = fs::path(done.folder).lexically_relative(top_).generic_string() + " ";
    if (done.comparison != nullptr) {
      line += done.outcome.output_bytes();
      line += " " + std::to_string(static_cast<int>(done.comparison->kind));
    } else {
      line += std::to_string(done.status()) + " " + std::string(done.report());
    }
    lines.push_back(line);
    return std::nullopt;
  }
  std::vector<std::string> lines;

 private:
  fs::path top_;
};

TEST(TreeEngine, ACaseRunsInTheFolderFoundThoughItIsSwappedForALink) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  const fs::path top = fresh_folder("heron-engine");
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
    EXPECT_EQ(heron::test::read_bytes(top / "y-moved/output.txt"), "s=24.00\r\n") << threads;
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
  const fs::path top = fresh_folder("heron-engine-fifo");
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
    EXPECT_EQ(engine.summary().not_run[static_cast<int>(heron::batch::FolderKind::input_fifo)], 1u);
  }
  EXPECT_EQ(sink.lines, std::vector<std::string>({"a 0 ", "y -1 input.txt is a FIFO"}));
  EXPECT_FALSE(fs::exists(top / "y/output.txt"));
  fs::remove_all(top);
}

// An output.txt replaced by a link (to a file outside the folder) or a FIFO
// after the walk listed the folder and before the case runs: the run
// follows no link for writing and waits on no FIFO; the case is reported as
// not run, and the link's target keeps its bytes.
TEST(TreeEngine, AnOutputSwappedForALinkOrAFifoJustBeforeTheRunIsNotWritten) {
  HERON_NEEDS_PIPES();
  const fs::path top = fresh_folder("heron-engine-out");
  for (const char* folder : {"t/a", "t/l", "t/p"}) {
    fs::create_directories(top / folder);
    std::ofstream(top / folder / "input.txt") << "3 4 5";
  }
  std::ofstream(top / "target") << "kept";
  for (const unsigned threads : {1u, 3u}) {
    Lines sink(top / "t");
    {
      heron::batch::TreeEngine engine(threads, sink);
      engine.set_run_hook([&](std::string_view folder) {
        if (fs::path(folder) == top / "t/l") {
          fs::create_symlink(top / "target", top / "t/l/output.txt");
        }
        if (fs::path(folder) == top / "t/p") {
          ASSERT_EQ(mkfifo((top / "t/p/output.txt").c_str(), 0644), 0);
        }
      });
      EXPECT_FALSE(engine.run((top / "t").string(), [](const heron::batch::Failure&) { FAIL(); }));
      EXPECT_FALSE(engine.finish());
      const auto& not_run = engine.summary().not_run;
      EXPECT_EQ(not_run[static_cast<int>(heron::batch::FolderKind::output_link)], 1u);
      EXPECT_EQ(not_run[static_cast<int>(heron::batch::FolderKind::output_fifo)], 1u);
    }
    EXPECT_EQ(sink.lines, std::vector<std::string>(
                              {"a 0 ", "l -1 output.txt is a link", "p -1 output.txt is a FIFO"}))
        << threads;
    EXPECT_EQ(heron::test::read_bytes(top / "target"), "kept");
    fs::remove(top / "t/a/output.txt");
    fs::remove(top / "t/l/output.txt");
    fs::remove(top / "t/p/output.txt");
  }
  fs::remove_all(top);
}

// --check is the same walk with a comparing action: a folder swapped for a
// link while the check runs is compared where the walk found it, never
// through the link (here to a folder outside the tree whose output.txt
// differs).
TEST(TreeEngine, ACheckComparesTheFolderFoundThoughItIsSwappedForALink) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  const fs::path top = fresh_folder("heron-engine-check");
  const fs::path tree = top / "t";
  for (const char* folder : {"t/a", "t/y", "out"}) fs::create_directories(top / folder);
  std::ofstream(tree / "a/input.txt") << "3 4 5";
  std::ofstream(tree / "y/input.txt") << "6 8 10";
  std::ofstream(tree / "y/output.txt") << "s=24.00\r\n";
  std::ofstream(top / "out/input.txt") << "5 12 13";
  std::ofstream(top / "out/output.txt") << "wrong";
  for (const unsigned threads : {1u, 4u}) {
    Lines sink(tree);
    heron::batch::TreeEngine engine(threads, sink, heron::batch::TreeAction::check);
    engine.set_folder_hook([&](std::string_view folder) {
      if (fs::path(folder) != tree / "y") return;
      fs::rename(tree / "y", top / "y-moved");
      fs::create_directory_symlink("../out", tree / "y");
    });
    EXPECT_FALSE(engine.run(tree.string(), [](const heron::batch::Failure&) { FAIL(); }));
    EXPECT_FALSE(engine.finish());
    // a: missing (heron writes, the folder has none); y: same, as found.
    EXPECT_EQ(sink.lines, std::vector<std::string>({"a s=6.00\r\n 2", "y s=24.00\r\n 0"}))
        << threads;
    EXPECT_EQ(engine.check_summary().same, 1u);
    EXPECT_EQ(engine.check_summary().missing, 1u);
    fs::remove(tree / "y");
    fs::rename(top / "y-moved", tree / "y");
  }
  fs::remove_all(top);
}

// Few descriptors to spare (a hard limit of 128) and 8 threads: the engine
// holds no more folders than leaves room for the cases' own files, so every
// case of 300 opens its input.txt and output.txt and succeeds (none ends with
// error 4, too many open files). In a child process, whose limit is its own.
TEST(TreeEngine, FewDescriptorsToSpareStillRunEveryCase) {
  HERON_NEEDS_PROCESSES();
  const fs::path top = fresh_folder("heron-engine-limit");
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
