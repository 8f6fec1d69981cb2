// Several heron processes started together in one folder, round after round.
// Every run ends with the line written (status 0, nothing printed) or with
// the sharing violation 32 at the output's open; after every round
// output.txt holds exactly that round's line: never two runs' bytes
// interleaved, and never emptied by a run that was refused.
//
// Each round's sides (3k, 4k, 5k) give a different line, so a stale or
// truncated file shows. HERON_STRESS_ROUNDS sets the number of rounds
// (default 1000 for two processes and 100 for ten, 200 and 20 under the
// sanitizers, to keep CI short; HERON_STRESS_ROUNDS=1000 gives the full run
// for both).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "heron_process.h"

namespace heron_faultinject {
namespace {

using heron_test::ScratchDir;

// A heron built with the sanitizers (as this test then is) starts several
// times slower; the race does not need the instrumentation to show.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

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
  ScratchDir dir;
  int refusals = 0;
  for (int round = 0; round < rounds; ++round) {
    const long k = round + 1;
    dir.write("input.txt", std::to_string(3 * k) + " " + std::to_string(4 * k) + " " +
                               std::to_string(5 * k) + "\r\n");
    const std::string line = "s=" + std::to_string(6 * k * k) + ".00\r\n";
    std::vector<Child> children;
    {
      Gate gate;
      for (int i = 0; i < processes; ++i) children.emplace_back(command, dir.path(), &gate);
      gate.open();
    }
    int written = 0;
    for (Child& child : children) {
      const Ended ended = child.finish();
      if (ended.exit_status == 0 && ended.standard_output.empty()) {
        ++written;
      } else if (ended.exit_status == 32 && ended.standard_output == refused) {
        ++refusals;
      } else {
        ADD_FAILURE() << "round " << round << ": status " << ended.exit_status << ", signal "
                      << ended.signal << ", printed \"" << ended.standard_output << "\"";
      }
    }
    EXPECT_GE(written, 1) << "round " << round;
    const auto output = dir.read("output.txt");
    ASSERT_EQ(output, line) << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d processes x %d rounds: %d runs refused with 32\n", processes, rounds, refusals);
  RecordProperty("refusals", refusals);
}

INSTANTIATE_TEST_SUITE_P(Racing, ConcurrentRuns, ::testing::Values(2, 10),
                         [](const auto& info) { return std::to_string(info.param) + "Processes"; });

}  // namespace
}  // namespace heron_faultinject
