// The library against the heron program: run_case against heron run in a
// folder per case (the program's table, random triangles and garbage), and
// run_in_folder and run_in_folder_at against heron run in a twin folder set up
// the same way (the file-system cases).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <heron/heron.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "heron_process.h"
#include "random_inputs.h"
#include "run_cases.h"

namespace heron_test {
namespace {

const std::string previous = "previous content\r\n";

// What heron left behind against what the library says it did: the status,
// the report, and output.txt (the written bytes, or the previous ones kept).
void expect_same(const RunOutcome& program, const heron::Outcome& library,
                 const std::optional<std::string>& file_before) {
  EXPECT_EQ(program.signal, 0);
  EXPECT_EQ(library.status, program.exit_status);
  EXPECT_EQ(library.report_bytes(), program.standard_output);
  if (library.output_written) {
    // A device (the full one) has no bytes to compare.
    if (program.output_file) {
      EXPECT_EQ(library.output_bytes(), *program.output_file);
    }
  } else {
    EXPECT_EQ(program.output_file, file_before) << "the library says output.txt is untouched";
  }
}

std::uint64_t case_count() {
  const char* text = std::getenv("HERON_LIBRARY_CASES");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : 300;
}

TEST(LibraryAgainstProgram, RunCaseOnTheTableAndRandomInputs) {
  std::vector<std::string> inputs;
  for (const RunCase& c : run_cases) inputs.push_back(c.input);
  std::mt19937_64 rng(20261215);
  for (std::uint64_t i = 0; i < case_count(); ++i) inputs.push_back(random_input(rng));
  for (const std::string& input : inputs) {
    ScratchDir dir;
    dir.write("input.txt", input);
    dir.write("output.txt", previous);
    const RunOutcome program = run_heron(dir);
    const heron::Outcome library = heron::run_case(input);
    SCOPED_TRACE(::testing::PrintToString(input));
    expect_same(program, library, previous);
    if (HasFailure()) return;
  }
}

int open_descriptors() {
  int count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds) != nullptr) ++count;
    closedir(fds);
  }
  return count;
}

// Each set-up is made twice, in a folder for heron and one for the library.
// A lock is held by this process over the run of both.
struct FolderCase {
  const char* name;
  std::function<void(const ScratchDir&)> set_up;
  const char* held = nullptr;  // a file held for writing by another open
  // output.txt is a link (to a device): heron-batch's run by descriptor,
  // which follows no link for writing, refuses it (21) and leaves it be.
  bool output_link = false;
};

TEST(LibraryAgainstProgram, RunInFolderOnTheFileSystemCases) {
  // The library runs on this host's file system; a Windows heron under Wine
  // differs in the cases its own file-system tests skip.
  if (heron_is_windows()) GTEST_SKIP() << "a Windows heron: the host library is POSIX";
  namespace fs = std::filesystem;
  const auto input = [](const char* bytes) {
    return [bytes](const ScratchDir& d) {
      d.write("input.txt", bytes);
      d.write("output.txt", previous);
    };
  };
  const FolderCase cases[] = {
      {"a triangle", input("3 4 5\r\n")},
      {"no output.txt before", [](const ScratchDir& d) { d.write("input.txt", "3 4 5"); }},
      {"an error of the sides", input("1 2 10")},
      {"missing input", [](const ScratchDir& d) { d.write("output.txt", previous); }},
      {"input a directory",
       [](const ScratchDir& d) {
         fs::create_directory(d.file("input.txt"));
         d.write("output.txt", previous);
       }},
      {"read-only output",
       [&](const ScratchDir& d) {
         input("3 4 5")(d);
         chmod(d.file("output.txt").c_str(), 0444);
       }},
      {"output a directory",
       [](const ScratchDir& d) {
         d.write("input.txt", "3 4 5");
         fs::create_directory(d.file("output.txt"));
       }},
      {"output the full device, failing at the line break",
       [](const ScratchDir& d) {
         d.write("input.txt", "3 4 5");
         fs::create_symlink("/dev/full", d.file("output.txt"));
       },
       nullptr, true},
      {"output held by another run", input("3 4 5"), "output.txt"},
      {"input held by another run", input("3 4 5"), "input.txt"},
  };
  const int descriptors_before = open_descriptors();
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The library by the folder's name, and by a descriptor of it (refusing
    // files that are not regular, as heron-batch runs it: every input here is
    // one, or a folder; the output too but for a link).
    ScratchDir for_program, for_library, for_descriptor;
    c.set_up(for_program);
    c.set_up(for_library);
    c.set_up(for_descriptor);
    const std::optional<std::string> before = for_library.read("output.txt");
    int holders[3] = {-1, -1, -1};
    if (c.held != nullptr) {
      holders[0] = open(for_program.file(c.held).c_str(), O_WRONLY);
      holders[1] = open(for_library.file(c.held).c_str(), O_WRONLY);
      holders[2] = open(for_descriptor.file(c.held).c_str(), O_WRONLY);
      for (const int fd : holders) ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    const RunOutcome program = run_heron(for_program);
    const heron::Outcome library = heron::run_in_folder(for_library.path().c_str());
    const int folder = open(for_descriptor.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const heron::Outcome by_descriptor = heron::run_in_folder_at(folder, true);
    close(folder);
    for (const int fd : holders) {
      if (fd >= 0) close(fd);
    }
    for (const auto* run : {&for_library, &for_descriptor}) {
      EXPECT_EQ(run->read("output.txt"), program.output_file);
    }
    expect_same(program, library, before);
    if (c.output_link) {
      EXPECT_EQ(by_descriptor.status, 21);
      EXPECT_FALSE(by_descriptor.output_written);
    } else {
      expect_same(program, by_descriptor, before);
    }
    if (library.output_written && library.status == 0) {
      EXPECT_EQ(std::string(library.output_bytes()), for_library.read("output.txt"));
    }
  }
  // Every case closed what it opened, errors included (their locks went too).
  EXPECT_EQ(open_descriptors(), descriptors_before);
}

// Threads in folders of their own: each thread's names are relative to its
// own folder, and every run gives its own triangle's line.
TEST(LibraryRunInFolder, ThreadsInFoldersOfTheirOwn) {
  constexpr int thread_count = 4;
  std::vector<ScratchDir> dirs(thread_count);
  const char* const inputs[] = {"3 4 5", "6 8 10", "5 5 6", "1 2 10"};
  const char* const lines[] = {"s=6.00\r\n", "s=24.00\r\n", "s=12.00\r\n", ""};
  for (int t = 0; t < thread_count; ++t) dirs[t].write("input.txt", inputs[t]);
  std::vector<int> mismatches(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const heron::Outcome o = heron::run_in_folder(dirs[t].path().c_str());
        if (o.output_bytes() != lines[t] || o.status != (t == 3 ? 207 : 0)) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) {
    EXPECT_EQ(mismatches[t], 0) << inputs[t];
    EXPECT_EQ(dirs[t].read("output.txt"), t == 3 ? std::nullopt : std::optional<std::string>(lines[t]));
  }
}

// A folder that cannot be opened is a missing directory on the way to input.txt.
TEST(LibraryRunInFolder, MissingFolder) {
  ScratchDir dir;
  const heron::Outcome o = heron::run_in_folder(dir.file("no such folder").c_str());
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.report_bytes(), "Runtime error   3 at 0040101A\r\n");
  EXPECT_FALSE(o.output_written);
}

// The current directory stays: a relative name in a later run of this
// thread is the current directory's again.
TEST(LibraryRunInFolder, CurrentDirectoryUnchanged) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  dir.write("input.txt", "3 4 5");
  const fs::path here = fs::current_path();
  EXPECT_EQ(heron::run_in_folder(dir.path().c_str()).status, 0);
  EXPECT_EQ(fs::current_path(), here);
}

}  // namespace
}  // namespace heron_test
