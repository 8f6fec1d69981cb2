// Which folders of a tree are cases, and in what order; on POSIX also a tree
// changed while it is walked (held at the walk's seam), a tree deeper than
// the path limit, and tops that overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#endif

#include "batch/tree_engine.h"
#include "batch/tree_walk.h"
#include "target_abilities.h"

namespace fs = std::filesystem;

namespace {

// A deep chain costs a few milliseconds a level to remove from a journalled
// disk: the chain tests make theirs in memory where the system offers that.
fs::path scratch_root() {
#if !defined(_WIN32)
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
#endif
  return fs::temp_directory_path();
}

fs::path fresh_top(const std::string& what) {
  const fs::path top =
      scratch_root() / ("heron-walk-" + what + "-" +
                        std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(top);
  fs::create_directories(top);
  return top;
}

// The case folders a walk hands on, as names relative to `top`.
struct Seen {
  explicit Seen(fs::path top_in) : top(std::move(top_in)) {}
  fs::path top;
  std::vector<std::string> cases;
  std::vector<std::string> failures;

  heron::batch::VisitCase visit() {
    return [this](const heron::batch::CaseFolder& folder) {
      cases.push_back(fs::path(folder.name).lexically_relative(top).generic_string());
      return true;
    };
  }
  heron::batch::WalkFailure failure() {
    return [this](std::string_view folder, std::error_code error) {
      failures.push_back(std::string(folder) + ": " + error.message());
    };
  }
};

TEST(TreeWalk, CaseFoldersInFixedOrderWithoutFollowingLinks) {
  const fs::path top = fresh_top("order");
  for (const char* folder : {"b/2", "b/10", "a", "c/input.txt", "Z", "empty/deeper/x"})
    fs::create_directories(top / folder);
  for (const char* file : {"input.txt", "b/input.txt", "b/2/input.txt", "b/10/input.txt",
                           "a/input.txt", "Z/input.txt", "empty/deeper/x/input.txt"}) {
    std::ofstream(top / file) << "3 4 5";
  }
  // A link to a folder is not followed (no loop, no double count); a broken
  // link named input.txt is still an entry. Where links cannot be made (a
  // Windows user without the right), a plain file stands in for the second.
  std::error_code no_links;
  fs::create_directory_symlink(top / "b", top / "link", no_links);
  fs::create_symlink(top / "missing", top / "empty/input.txt", no_links);
  if (no_links) std::ofstream(top / "empty/input.txt") << "";

  Seen seen(top);
  EXPECT_TRUE(heron::batch::TreeWalk().walk(top.string(), seen.visit(), seen.failure()));
  const std::vector<std::string> expected = {
      ".", "Z", "a", "b", "b/10", "b/2", "c", "empty", "empty/deeper/x"};
  EXPECT_EQ(seen.cases, expected);
  EXPECT_TRUE(seen.failures.empty());

  EXPECT_TRUE(
      heron::batch::TreeWalk().walk((top / "a/input.txt").string(), seen.visit(), seen.failure()));
  ASSERT_EQ(seen.failures.size(), 1u);
  fs::remove_all(top);
}

TEST(TreeSummary, CountsEachErrorNumberAndEachKindNotRun) {
  heron::batch::TreeSummary summary;
  summary.cases = 7;
  summary.successes = 2;
  summary.by_error[2] = 1;
  summary.by_error[106] = 2;
  summary.not_run[static_cast<int>(heron::batch::FolderKind::input_fifo)] = 1;
  summary.not_run[static_cast<int>(heron::batch::FolderKind::input_character_device)] = 1;
  EXPECT_EQ(heron::batch::format_summary(summary),
            "cases: 7\nsuccesses: 2\nerror 2: 1\nerror 106: 2\n"
            "not run, input.txt a FIFO: 1\nnot run, input.txt a character device: 1\n");
}

#if !defined(_WIN32)

void make_case(const fs::path& folder, const std::string& input = "3 4 5") {
  fs::create_directories(folder);
  std::ofstream(folder / "input.txt") << input;
}

// Removes a chain of folders named `name` under `top`, one level per step by
// moving the rest of the chain up: std::filesystem removes by paths, which
// the bottom of a chain past PATH_MAX is beyond.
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

int open_descriptors() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A walk over several tops, some inside others or given twice: each folder
// is a case once, where it was first met.
TEST(TreeWalk, AFolderIsACaseOncePerWalkHoweverTheTopsOverlap) {
  const fs::path top = fresh_top("overlap");
  for (const char* folder : {"a", "a/inner", "b"}) make_case(top / folder);
  Seen seen(top);
  heron::batch::TreeWalk walk;
  for (const fs::path& each :
       {top / "a/inner", top, top / "a", top, fs::path(top.string() + "/"), top / "b"}) {
    EXPECT_TRUE(walk.walk(each.string(), seen.visit(), seen.failure()));
  }
  const std::vector<std::string> expected = {"a/inner", "a", "b"};
  EXPECT_EQ(seen.cases, expected);
  EXPECT_TRUE(seen.failures.empty());
  fs::remove_all(top);
}

// Many folders (more than the walk's table of walked folders starts with,
// so it grows while the walk runs), met again through overlapping tops:
// each is a case once.
TEST(TreeWalk, ManyFoldersAreEachACaseOnceAcrossOverlappingTops) {
  const fs::path top = fresh_top("many");
  std::vector<std::string> expected;
  for (int parent = 0; parent < 3; ++parent) {
    for (int child = 0; child < 300; ++child) {
      const std::string name = "p" + std::to_string(parent) + "/c" + std::to_string(1000 + child);
      make_case(top / name);
      expected.push_back(name);
    }
  }
  Seen seen(top);
  heron::batch::TreeWalk walk;
  for (const fs::path& each : {top / "p1", top, top / "p2", top}) {
    EXPECT_TRUE(walk.walk(each.string(), seen.visit(), seen.failure()));
  }
  // p1's cases come first: they were met from the first top.
  std::rotate(expected.begin(), expected.begin() + 300, expected.begin() + 600);
  EXPECT_EQ(seen.cases, expected);
  EXPECT_TRUE(seen.failures.empty());
  fs::remove_all(top);
}

#if !defined(_WIN32)
// A case folder with no subfolders hands its descriptor over (the visitor
// closes it); one with subfolders keeps it for opening them. Whether the
// listing showed input.txt as a regular file (not a link, not a folder)
// comes with it.
TEST(TreeWalk, ALeafCaseHandsItsDescriptorOverAndTellsARegularInput) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  const fs::path top = fresh_top("handover");
  make_case(top / "leaf");
  fs::create_directories(top / "parent/input.txt");
  make_case(top / "parent/child");
  fs::remove(top / "parent/child/input.txt");
  fs::create_symlink(top / "leaf/input.txt", top / "parent/child/input.txt");

  struct Met {
    std::string name;
    int taken;
    bool regular;
  };
  std::vector<Met> met;
  const int before = open_descriptors();
  EXPECT_TRUE(heron::batch::TreeWalk().walk(
      top.string(),
      [&](heron::batch::CaseFolder& folder) {
        const int taken = folder.take();
        // Taken once only, and a descriptor of the folder itself.
        EXPECT_EQ(folder.take(), -1);
        if (taken >= 0) {
          struct stat st;
          EXPECT_EQ(fstatat(taken, "input.txt", &st, 0), 0);
        }
        met.push_back({fs::path(folder.name).lexically_relative(top).generic_string(), taken,
                       folder.input_regular});
        return true;
      },
      [](std::string_view, std::error_code error) { ADD_FAILURE() << error.message(); }));
  ASSERT_EQ(met.size(), 3u);
  EXPECT_EQ(met[0].name, "leaf");
  EXPECT_GE(met[0].taken, 0);
  EXPECT_TRUE(met[0].regular);
  EXPECT_EQ(met[1].name, "parent");
  EXPECT_EQ(met[1].taken, -1);
  EXPECT_FALSE(met[1].regular);
  EXPECT_EQ(met[2].name, "parent/child");
  EXPECT_GE(met[2].taken, 0);
  EXPECT_FALSE(met[2].regular);
  // The walk closed what it kept, and left the taken ones open.
  EXPECT_EQ(open_descriptors(), before + 2);
  close(met[0].taken);
  close(met[2].taken);
  EXPECT_EQ(open_descriptors(), before);
  fs::remove_all(top);
}
#endif

// A folder swapped for a link to a folder outside the tree between reading
// its parent and opening it: the link is not followed, and nothing of the
// folder it leads to is walked.
TEST(TreeWalk, AFolderSwappedForALinkWhileWalkedIsNotFollowed) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  const fs::path top = fresh_top("swap");
  const fs::path tree = top / "t";
  for (const char* folder : {"a", "z", "z/deeper"}) make_case(tree / folder);
  make_case(top / "out/planted");
  Seen seen(tree);
  heron::batch::TreeWalk walk;
  walk.set_folder_hook([&](std::string_view folder) {
    if (fs::path(folder) != tree) return;
    fs::rename(tree / "z", top / "z-moved");
    fs::create_directory_symlink("../out", tree / "z");
  });
  EXPECT_TRUE(walk.walk(tree.string(), seen.visit(), seen.failure()));
  const std::vector<std::string> expected = {"a"};
  EXPECT_EQ(seen.cases, expected);
  EXPECT_TRUE(seen.failures.empty());
  fs::remove_all(top);
}

// A folder that may be searched but not listed (execute permission only):
// its input.txt is still found by name, so it is a case, and the listing's
// failure is reported. Walked by a user the permission binds (root, who
// passes it, walks as nobody in a child process).
TEST(TreeWalk, AFolderThatCannotBeListedIsStillACase) {
  HERON_NEEDS_PROCESSES();
  const fs::path top = fresh_top("unlisted");
  make_case(top / "locked");
  fs::create_directories(top / "locked/inner");
  fs::permissions(top, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                           fs::perms::group_read | fs::perms::others_read);
  fs::permissions(top / "locked",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(top / "locked/input.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (getuid() == 0 && setuid(65534) != 0) _exit(3);
    Seen seen(top);
    static_cast<void>(heron::batch::TreeWalk().walk(top.string(), seen.visit(), seen.failure()));
    const bool as_expected =
        seen.cases == std::vector<std::string>({"locked"}) &&
        seen.failures ==
            std::vector<std::string>({(top / "locked").string() + ": Permission denied"});
    _exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fs::permissions(top / "locked", fs::perms::owner_all);
  fs::remove_all(top);
}

// A chain deeper than the levels the walk holds open. Deep down, a folder in
// the chain is moved out of the tree, and the chain's first folder is swapped
// for a link to a folder outside: going back up, ".." no longer leads to the
// folder the walk left (device and inode tell), and the way down from the top
// is the link, which is not followed: the rest of that branch is reported as
// gone, and the walk goes on with the next folder of the top. Throughout, the
// descriptors it holds stay few.
TEST(TreeWalk, GoingBackUpAMovedChainStaysInTheTree) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  const fs::path top = fresh_top("chain");
  const fs::path tree = top / "t";
  fs::path deepest = tree / "a";
  for (int level = 1; level <= 40; ++level) deepest /= "d" + std::to_string(level);
  make_case(deepest);
  make_case(tree / "b");
  make_case(top / "outside/planted");
  const fs::path moved = tree / "a/d1/d2/d3/d4";
  Seen seen(tree);
  int descriptors_at_the_bottom = 0;
  heron::batch::TreeWalk walk;
  const int before = open_descriptors();
  walk.set_folder_hook([&](std::string_view folder) {
    if (fs::path(folder) != deepest) return;
    descriptors_at_the_bottom = open_descriptors();
    fs::rename(moved, top / "d3-moved");
    fs::rename(tree / "a", top / "a-moved");
    fs::create_directory_symlink(top / "outside", tree / "a");
  });
  EXPECT_TRUE(walk.walk(tree.string(), seen.visit(), seen.failure()));
  ASSERT_EQ(seen.cases.size(), 2u);
  EXPECT_EQ(seen.cases.back(), "b");
  EXPECT_EQ(seen.failures,
            std::vector<std::string>({(tree / "a").string() + ": No such file or directory"}));
  EXPECT_LE(descriptors_at_the_bottom - before, 20);
  EXPECT_EQ(open_descriptors(), before);
  for (const auto& name : seen.cases) EXPECT_EQ(name.find("planted"), std::string::npos) << name;
  fs::remove_all(top);
}

// 3000 levels of a one-letter name: a path far past PATH_MAX. Every level is
// walked, in time and memory that grow with the depth, and the folder at the
// bottom is handed on with a descriptor that reaches its files.
TEST(TreeWalk, AChainPastThePathLimitIsWalkedWhole) {
  HERON_NEEDS_FOLDER_DESCRIPTORS();
  const fs::path top = fresh_top("deep");
  constexpr int depth = 3000;
  static_assert(2 * depth > PATH_MAX);
  int level = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(level, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(level, "d", 0755), 0);
    const int next = openat(level, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    close(level);
    level = next;
  }
  const int input = openat(level, "input.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(input, 0);
  close(input);
  close(level);
  make_case(top / "d" / "e");

  std::vector<std::size_t> lengths;
  std::vector<bool> reachable;
  std::vector<std::string> failures;
  EXPECT_TRUE(heron::batch::TreeWalk().walk(
      top.string(),
      [&](const heron::batch::CaseFolder& folder) {
        lengths.push_back(folder.name.size());
        struct stat st;
        reachable.push_back(fstatat(folder.descriptor, "input.txt", &st, 0) == 0);
        return true;
      },
      [&](std::string_view folder, std::error_code error) {
        failures.push_back(std::string(folder.substr(0, 80)) + ": " + error.message());
      }));
  EXPECT_TRUE(failures.empty()) << failures.front();
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_EQ(lengths[0], top.string().size() + 2 * depth);
  EXPECT_EQ(lengths[1], top.string().size() + 4);
  EXPECT_EQ(reachable, std::vector<bool>({true, true}));

  remove_chain(top, "d");
  fs::remove_all(top);
}

#endif

}  // namespace
