// The whole program against a table of inputs: the exact bytes of output.txt,
// of standard output, and the exit status. Every case that ends with an
// error runs with an output.txt already present and checks it is untouched.
#include <gtest/gtest.h>

#include <string>

#include "heron_process.h"
#include "run_cases.h"

namespace heron_test {
namespace {

class RunTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTable, BytesAndStatus) {
  const RunCase& c = GetParam();
  ScratchDir dir;
  dir.write("input.txt", c.input);
  const bool is_error = c.expected_status != 0;
  const std::string previous = "previous content\r\n";
  if (is_error) dir.write("output.txt", previous);

  const RunOutcome outcome = run_heron(dir);

  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, c.expected_status);
  EXPECT_EQ(outcome.standard_output, c.expected_report);
  if (is_error) {
    EXPECT_EQ(outcome.output_file, previous) << "a failed run must leave output.txt alone";
  } else {
    EXPECT_EQ(outcome.output_file, c.expected_line);
  }
}

INSTANTIATE_TEST_SUITE_P(E2E, RunTable, ::testing::ValuesIn(run_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace heron_test
