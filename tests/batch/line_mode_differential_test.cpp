// heron-batch's line mode against the heron program run once per case in a
// folder of its own: random triangles, edge cases and garbage bytes, the
// same results line by line for several worker counts.
// HERON_BATCH_CASES sets the number of random cases (default 2000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "heron_process.h"
#include "tool_process.h"

namespace heron_test {
namespace {

std::size_t case_count() {
  const char* configured = std::getenv("HERON_BATCH_CASES");
  return configured != nullptr ? std::strtoul(configured, nullptr, 10) : 2000;
}

// What heron-batch must print for heron's run on `input`.
std::string heron_line(const std::string& input) {
  ScratchDir dir;
  dir.write("input.txt", input);
  const RunOutcome run = run_heron(dir);
  std::string line = !run.standard_output.empty() ? run.standard_output : run.output_file.value_or("(none)");
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
  return line;
}

std::string random_side(std::mt19937_64& random) {
  std::string number;
  switch (random() % 4) {
    case 0: number = std::to_string(random() % 1000); break;
    case 1: number = std::to_string(random() % 100000) + "." + std::to_string(random() % 1000); break;
    case 2: number = std::to_string(random() % 10) + "." + std::to_string(random() % 100000) + "e" +
                     std::to_string(static_cast<int>(random() % 700) - 350); break;
    default: number = std::to_string(random()) + "e" + std::to_string(static_cast<int>(random() % 10000) - 5000);
  }
  if (random() % 8 == 0) number = "-" + number;
  return number;
}

std::string random_case(std::mt19937_64& random) {
  switch (random() % 3) {
    case 0: {  // a triangle, maybe with trailing text or a CR
      std::string line = random_side(random) + " " + random_side(random) + "  " + random_side(random);
      if (random() % 4 == 0) line += " trailing words";
      if (random() % 4 == 0) line += "\r";
      return line;
    }
    case 1: {  // sides of a near-degenerate or large triangle
      const std::string a = random_side(random);
      return a + " " + a + " " + random_side(random);
    }
    default: {  // garbage bytes (no line feed: that would end the case)
      std::string line(random() % 80, '\0');
      for (auto& byte : line) {
        do byte = static_cast<char>(random() % 256);
        while (byte == '\n');
      }
      return line;
    }
  }
}

TEST(BatchLineDifferential, SameResultsAsHeronPerCase) {
  std::vector<std::string> cases = {
      "", "3 4 5", "3 4 5\r", " 3\t4\v5 ", "1 2 10", "1e400 1 1", "1e6000 -1e6000 1", "1e6000 1 1",
      "1.5e308 1.5e308 1.5e308", "1e200 1e200 1e200", "abc 1e400 1", "3,4,5", "\xEF\xBB\xBF" "3 4 5", ".",
      "-. -. -.", "5. .5 +.5e+1", "1e", "3 4", "3", "3 4 5\x1a garbage", "\x1a", "1e43 1e43 1e43",
      "12345678901234567890123456789012345678901234567890123456789012345678 1 1", "1e-5000 1 1",
      std::string("3\0" "4\0" "5", 5), "1e18 1e18 1e18", "2e18 2e18 2e18"};
  std::mt19937_64 random(2026);
  const std::size_t random_cases = case_count();
  for (std::size_t i = 0; i < random_cases; ++i) cases.push_back(random_case(random));

  std::string input;
  std::string expected;
  for (const auto& c : cases) {
    input += c + "\n";
    expected += heron_line(c) + "\n";
  }
  input.pop_back();  // the last line without its line feed is still a case
  for (const char* jobs : {"1", "3"}) {
    const ToolRun run = run_batch_tool({"-j", jobs}, input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    ASSERT_EQ(run.out.size(), expected.size()) << "-j " << jobs;
    // Compare line by line so a difference names its case.
    std::size_t start = 0;
    for (const auto& c : cases) {
      const std::size_t end = expected.find('\n', start);
      ASSERT_EQ(run.out.substr(start, end - start), expected.substr(start, end - start))
          << "-j " << jobs << " case: " << testing::PrintToString(c);
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace heron_test
