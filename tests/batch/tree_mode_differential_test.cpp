// heron-batch's tree mode against the heron program run in each folder of an
// identical tree: random inputs and the file-system cases (a read-only
// output.txt, input.txt a directory or a broken link, output.txt a directory,
// a held lock, an output.txt that an error must leave alone, names with tabs,
// line breaks and backslashes). Every folder must end with the same
// output.txt, and the report must give heron's status and report line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "heron_process.h"
#include "report_fields.h"
#include "tool_process.h"

namespace heron_test {
namespace {

namespace fs = std::filesystem;

struct Folder {
  std::string name;
  std::string input;  // written as input.txt unless `setup` makes it
  void (*setup)(const fs::path&) = nullptr;
};

std::vector<Folder> folders() {
  std::vector<Folder> list = {
      {"kept_output", "1 2 10", [](const fs::path& f) { heron::test::write_bytes(f / "output.txt", "old\r\n"); }},
      {"readonly_output", "3 4 5",
       [](const fs::path& f) {
         heron::test::write_bytes(f / "output.txt", "old\r\n");
         fs::permissions(f / "output.txt",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }},
      {"input_directory", "", [](const fs::path& f) { fs::create_directory(f / "input.txt"); }},
      {"broken_link", "",
       [](const fs::path& f) { fs::create_symlink(f / "nowhere", f / "input.txt"); }},
      {"output_directory", "3 4 5",
       [](const fs::path& f) { fs::create_directory(f / "output.txt"); }},
      {"held_lock", "3 4 5", [](const fs::path& f) { heron::test::write_bytes(f / "output.txt", "held\r\n"); }},
      {"nested", "6 8 10", nullptr},
      {"nested/inner", "5 12 13", nullptr},
      {"empty_input", "", nullptr},
      // Names a report line must escape: each is one line that reads back
      // as the folder's name, and none can pass for another case's line.
      {"tab\there", "3 4 5", nullptr},
      {"line\nbreak", "1 2 10", nullptr},
      {"forged\nx\t0\t", "abc", nullptr},
      {"carriage\rreturn", "6 8 10", nullptr},
      {"back\\slash", "1e400 1 1", nullptr},
      {"back\\nslash", "3 4 5", nullptr},
  };
  std::mt19937 random(7);
  const char* const inputs[] = {"3 4 5", "1e400 1 1",         "abc",
                                "1 1 1", "1e200 1e200 1e200", "2.5 2.5 4.99"};
  for (int i = 0; i < 40; ++i) {
    std::string input = inputs[random() % std::size(inputs)];
    if (random() % 2)
      input = std::to_string(random() % 1000) + " " + std::to_string(random() % 1000) + " " +
              std::to_string(random() % 1000) + "\r\n";
    list.push_back({"random/" + std::to_string(i), input, nullptr});
  }
  return list;
}

void build_tree(const fs::path& top, const std::vector<Folder>& list) {
  fs::create_directories(top / "not_a_case" / "deeper");
  for (const auto& folder : list) {
    fs::create_directories(top / folder.name);
    if (folder.setup) folder.setup(top / folder.name);
    if (!fs::exists(fs::symlink_status(top / folder.name / "input.txt"))) {
      heron::test::write_bytes(top / folder.name / "input.txt", folder.input);
    }
  }
}

// The lock another run would hold: exclusive on output.txt.
int hold_lock(const fs::path& top) {
  const int descriptor = open((top / "held_lock" / "output.txt").c_str(), O_RDWR);
  EXPECT_GE(descriptor, 0);
  EXPECT_EQ(flock(descriptor, LOCK_EX | LOCK_NB), 0);
  return descriptor;
}

std::string output_state(const fs::path& folder) {
  const fs::path output = folder / "output.txt";
  const fs::file_status status = fs::symlink_status(output);
  if (!fs::exists(status)) return "(absent)";
  if (!fs::is_regular_file(status)) return "(not a file)";
  std::ifstream in(output, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// With one thread (the walking thread runs the cases) and with three workers.
TEST(BatchTreeDifferential, EachFolderEndsAsHeronLeavesIt) {
  ScratchDir scratch;
  const fs::path by_heron = fs::path(scratch.path()) / "by_heron";
  const std::vector<Folder> list = folders();
  build_tree(by_heron, list);
  const int heron_lock = hold_lock(by_heron);

  // heron in each folder (ScratchDir-like runs need a ScratchDir: run in place
  // through a fork of our own instead).
  std::map<std::string, std::pair<int, std::string>> expected;
  for (const auto& folder : list) {
    const RunOutcome run = run_heron_in(by_heron / folder.name);
    std::string report = run.standard_output;
    if (report.size() >= 2) report.resize(report.size() - 2);
    expected[folder.name] = {run.exit_status, report};
  }
  close(heron_lock);
  // The file-system cases gave what they are there for.
  EXPECT_EQ(expected["readonly_output"].first, 5);
  EXPECT_EQ(expected["input_directory"].first, 5);
  EXPECT_EQ(expected["broken_link"].first, 2);
  EXPECT_EQ(expected["held_lock"].first, 32);

  for (const std::string jobs : {"1", "3"}) {
    const fs::path by_batch = fs::path(scratch.path()) / ("by_batch_" + jobs);
    build_tree(by_batch, list);
    const int batch_lock = hold_lock(by_batch);
    const fs::path report_path = fs::path(scratch.path()) / ("report_" + jobs + ".tsv");
    const ToolRun run =
        run_batch_tool({"-j", jobs, "--tree", "--report", report_path.string(), by_batch.string()});
    close(batch_lock);
    ASSERT_EQ(run.status, 0) << run.err;

    std::map<std::string, std::pair<int, std::string>> reported;
    std::ifstream report(report_path);
    std::vector<std::string> order;
    for (std::string line; std::getline(report, line);) {
      const auto fields = parse_report_line(line);
      ASSERT_TRUE(fields.has_value()) << line;
      const std::string name = fs::relative(fields->folder, by_batch).generic_string();
      order.push_back(name);
      reported[name] = {std::stoi(fields->status), fields->report};
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "the walk order, -j " << jobs;
    EXPECT_EQ(reported, expected) << "-j " << jobs;

    std::map<int, int> by_status;
    for (const auto& folder : list) {
      EXPECT_EQ(output_state(by_batch / folder.name), output_state(by_heron / folder.name))
          << folder.name << ", -j " << jobs;
      ++by_status[expected[folder.name].first];
    }
    std::string summary = "cases: " + std::to_string(list.size()) +
                          "\nsuccesses: " + std::to_string(by_status[0]) + "\n";
    for (const auto& [status, count] : by_status) {
      if (status != 0)
        summary += "error " + std::to_string(status) + ": " + std::to_string(count) + "\n";
    }
    EXPECT_EQ(run.out, summary) << "-j " << jobs;
    EXPECT_EQ(output_state(by_batch / "kept_output"), "old\r\n");
  }
}

}  // namespace
}  // namespace heron_test
