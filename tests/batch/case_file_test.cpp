// Whether a file to be written may be a case's: asked by its path before the
// open, and of the file the descriptor holds before it is cut, so a name
// swapped between the two (here a link retargeted) does not slip through.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/system.h"

namespace fs = std::filesystem;

namespace {

#if !defined(_WIN32)

TEST(CaseFile, TheOpenedFileIsAskedNotOnlyItsName) {
  const fs::path top = fs::temp_directory_path() / ("heron-case-file-" + std::to_string(getpid()));
  fs::remove_all(top);
  fs::create_directories(top / "t/d0");
  std::ofstream(top / "t/d0/input.txt") << "3 4 5";
  std::ofstream(top / "elsewhere") << "";
  const std::vector<std::string> tops = {(top / "t").string()};
  using heron::batch::sys::may_be_case_file;

  const std::string report = (top / "report").string();
  fs::create_symlink(top / "t/d0/input.txt", report);
  EXPECT_TRUE(may_be_case_file(report, -1, tops));
  const int opened = open(report.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  // Retargeted after the open: the name now leads elsewhere, the descriptor
  // still holds the case's input.
  fs::remove(report);
  fs::create_symlink(top / "elsewhere", report);
  EXPECT_FALSE(may_be_case_file(report, -1, tops));
  EXPECT_TRUE(may_be_case_file(report, opened, tops));
  close(opened);

  // Names that are no case's file, and one outside the trees.
  for (const fs::path& name : {top / "t/d0/report.tsv", top / "input.txt", top / "t/d0"}) {
    EXPECT_FALSE(may_be_case_file(name.string(), -1, tops)) << name;
  }
  // One not made yet, in a folder of the tree.
  EXPECT_TRUE(may_be_case_file((top / "t/d0/output.txt").string(), -1, tops));
  fs::remove_all(top);
}

#endif

}  // namespace
