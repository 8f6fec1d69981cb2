// The whole run with the formula on the hardware unit against the run on the
// software unit only: random inputs of every kind (triangles of every scale,
// numbers in every form, garbage) give the same status, report and output
// both ways. HERON_X87HW_RUNS sets the number of runs.
#include <gtest/gtest.h>
#include <heron/heron.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "random_inputs.h"
#include "x87hw/x87hw.h"

namespace heron::x87hw {
namespace {

std::uint64_t run_count() {
  const char* text = std::getenv("HERON_X87HW_RUNS");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : 100000;
}

// Near-degenerate and exact triangles, where the hardware refuses and the
// software chain or steps take over within one run.
std::string edge_triangle(std::mt19937_64& rng) {
  static const char* const fixed[] = {"3 4 5", "1 1 2", "1 1 3", "0 1 1", "1e-310 1 1",
                                      "1e300 1e300 1e300", "1e-300 1e-300 1e-300", "6 8 10",
                                      "1 1 1.99999999999999999", "-3 4 5"};
  return std::string(fixed[rng() % std::size(fixed)]) + "\r\n";
}

TEST(RunCaseBothPaths, SameOutcomeOnTheHardwareAndTheSoftwareUnit) {
  if (!self_test_passed()) GTEST_SKIP() << "the hardware x87 unit is not used on this machine";
  std::mt19937_64 rng(20261217);
  for (std::uint64_t i = 0; i < run_count(); ++i) {
    const std::string input = rng() % 8 == 0 ? edge_triangle(rng)
                              : rng() % 2    ? heron_test::random_triangle(rng)
                                             : heron_test::random_input(rng);
    use_software_only(true);
    const Outcome soft = run_case(input);
    use_software_only(false);
    const Outcome hard = run_case(input);
    ASSERT_EQ(hard.status, soft.status) << input;
    ASSERT_EQ(hard.report_bytes(), soft.report_bytes()) << input;
    ASSERT_EQ(hard.output_written, soft.output_written) << input;
    ASSERT_EQ(hard.output_bytes(), soft.output_bytes()) << input;
  }
}

}  // namespace
}  // namespace heron::x87hw
