// Which folders of a tree are cases, and in what order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/tree_engine.h"
#include "batch/tree_walk.h"

namespace fs = std::filesystem;

namespace {

TEST(TreeWalk, CaseFoldersInFixedOrderWithoutFollowingLinks) {
  const fs::path top = fs::temp_directory_path() / ("heron-walk-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(top);
  for (const char* folder : {"b/2", "b/10", "a", "c/input.txt", "Z", "empty/deeper/x"}) fs::create_directories(top / folder);
  for (const char* file : {"input.txt", "b/input.txt", "b/2/input.txt", "b/10/input.txt", "a/input.txt",
                           "Z/input.txt", "empty/deeper/x/input.txt"}) {
    std::ofstream(top / file) << "3 4 5";
  }
  // A link to a folder is not followed (no loop, no double count); a broken
  // link named input.txt is still an entry. Where links cannot be made (a
  // Windows user without the right), a plain file stands in for the second.
  std::error_code no_links;
  fs::create_directory_symlink(top / "b", top / "link", no_links);
  fs::create_symlink(top / "missing", top / "empty/input.txt", no_links);
  if (no_links) std::ofstream(top / "empty/input.txt") << "";

  std::vector<std::string> seen;
  std::vector<std::string> failures;
  EXPECT_TRUE(heron::batch::walk_tree(
      top, [&](const fs::path& folder) { seen.push_back(fs::relative(folder, top).generic_string()); return true; },
      [&](const fs::path& folder, std::error_code) { failures.push_back(folder.string()); }));
  const std::vector<std::string> expected = {".", "Z", "a", "b", "b/10", "b/2", "c", "empty", "empty/deeper/x"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(failures.empty());

  EXPECT_TRUE(heron::batch::walk_tree(top / "a/input.txt", [](const fs::path&) { return true; },
                                      [&](const fs::path& folder, std::error_code error) {
                                        failures.push_back(folder.string() + ": " + error.message());
                                      }));
  ASSERT_EQ(failures.size(), 1u);
  fs::remove_all(top);
}

TEST(TreeSummary, CountsEachErrorNumber) {
  heron::batch::TreeSummary summary;
  summary.cases = 5;
  summary.successes = 2;
  summary.by_error[2] = 1;
  summary.by_error[106] = 2;
  EXPECT_EQ(heron::batch::format_summary(summary), "cases: 5\nsuccesses: 2\nerror 2: 1\nerror 106: 2\n");
}

}  // namespace
