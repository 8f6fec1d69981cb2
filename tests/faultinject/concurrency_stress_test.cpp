// Several heron processes started together, round after round, each in its
// own folder but writing one output.txt through a symbolic link (as runs
// sharing an output do). Every run ends with its line written (status 0,
// nothing printed) or with the sharing violation 32 at the output's open;
// after every round output.txt holds exactly one line written by a run that
// succeeded: never two runs' bytes mixed, and never emptied by a refused run.
//
// The runs of one round write lines of different lengths (sides 3k, 4k, 5k
// with k = round × 10^(process mod 4)), so a longer line overwritten only in
// part by a shorter one shows; and every other round starts without
// output.txt, so the runs also race to create it. HERON_STRESS_ROUNDS sets
// the number of rounds (default 1000 for two processes and 100 for ten, 200
// and 20 under the sanitizers, to keep CI short; HERON_STRESS_ROUNDS=1000
// gives the full run for both).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "heron_process.h"

namespace heron_faultinject {
namespace {

using heron_test::ScratchDir;


int rounds_for(int processes) {
  if (const char* configured = std::getenv("HERON_STRESS_ROUNDS")) {
    const int rounds = std::atoi(configured);
    if (rounds > 0) return rounds;
  }
  if (sanitized) return processes <= 2 ? 200 : 20;
  return processes <= 2 ? 1000 : 100;
}

const std::string refused = "Runtime error  32 at 004010E1\r\n";

class ConcurrentRuns : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentRuns, EachRoundLeavesOneWholeLine) {
  if (heron_test::heron_is_windows()) GTEST_SKIP() << "thousands of runs are too slow under Wine";
  const int processes = GetParam();
  const int rounds = rounds_for(processes);
  const std::vector<std::string> command = heron_test::heron_command();
  ScratchDir shared;
  const std::string output = shared.file("output.txt");
  std::vector<std::unique_ptr<ScratchDir>> folders;
  for (int i = 0; i < processes; ++i) {
    folders.push_back(std::make_unique<ScratchDir>());
    ASSERT_EQ(symlink(output.c_str(), folders.back()->file("output.txt").c_str()), 0);
  }
  int refusals = 0;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 1) unlink(output.c_str());
    std::vector<std::string> lines;
    for (int i = 0; i < processes; ++i) {
      long k = round + 1;
      for (int digits = 0; digits < i % 4; ++digits) k *= 10;
      folders[i]->write("input.txt", std::to_string(3 * k) + " " + std::to_string(4 * k) + " " +
                                         std::to_string(5 * k) + "\r\n");
      lines.push_back("s=" + std::to_string(6 * k * k) + ".00\r\n");
    }
    std::vector<Child> children;
    {
      Gate gate;
      for (int i = 0; i < processes; ++i) {
        children.emplace_back(command, folders[i]->path(), &gate);
      }
      gate.open();
    }
    std::vector<std::string> written;
    for (int i = 0; i < processes; ++i) {
      const Ended ended = children[i].finish();
      if (ended.exit_status == 0 && ended.standard_output.empty()) {
        written.push_back(lines[i]);
      } else if (ended.exit_status == 32 && ended.standard_output == refused) {
        ++refusals;
      } else {
        ADD_FAILURE() << "round " << round << ": status " << ended.exit_status << ", signal "
                      << ended.signal << ", printed \"" << ended.standard_output << "\"";
      }
    }
    EXPECT_GE(written.size(), 1u) << "round " << round;
    const auto left = shared.read("output.txt");
    ASSERT_TRUE(left.has_value()) << "round " << round;
    EXPECT_NE(std::find(written.begin(), written.end(), *left), written.end())
        << "round " << round << ": output.txt holds \"" << *left << "\"";
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d processes x %d rounds: %d runs refused with 32\n", processes, rounds, refusals);
  RecordProperty("refusals", refusals);
}

INSTANTIATE_TEST_SUITE_P(Racing, ConcurrentRuns, ::testing::Values(2, 10),
                         [](const auto& info) { return std::to_string(info.param) + "Processes"; });

}  // namespace
}  // namespace heron_faultinject
