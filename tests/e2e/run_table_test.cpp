// The whole program against a table of inputs: the exact bytes of output.txt,
// of standard output, and the exit status. Every case that ends with an
// error runs with an output.txt already present and checks it is untouched.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "escaped.h"
#include "heron_process.h"

namespace heron_test {
namespace {

using namespace std::string_literals;

struct RunCase {
  const char* name;
  std::string input;
  std::string expected_line;    // the bytes of output.txt on success
  std::string expected_report;  // the bytes of standard output on an error
  int expected_status;
};

// Addresses of the report: the six checks and the three arithmetic steps.
const std::string reading_check = "Runtime error 106 at 00401057\r\n";
const std::string conversion_overflow = "Runtime error 205 at 0040103C\r\n";
const std::string half_perimeter_overflow = "Runtime error 205 at 00401079\r\n";
const std::string half_perimeter_invalid = "Runtime error 207 at 00401079\r\n";
const std::string area_overflow = "Runtime error 205 at 004010A5\r\n";
const std::string area_invalid = "Runtime error 207 at 004010A5\r\n";

RunCase ok(const char* name, std::string input, std::string line) {
  return {name, std::move(input), std::move(line), "", 0};
}
RunCase fails(const char* name, std::string input, std::string report, int status) {
  return {name, std::move(input), "", std::move(report), status};
}

const RunCase run_cases[] = {
    ok("ThreeFourFive", "3 4 5", "s=6.00\r\n"),
    ok("OneSidePerLine", "3\r\n4\r\n5\r\n", "s=6.00\r\n"),
    ok("TabsAndLf", "3\t4\n5\n", "s=6.00\r\n"),
    ok("CrOnlyLineEnds", "3\r4\r5\rjunk", "s=6.00\r\n"),
    ok("NulSeparators", "3\0"s "4\0"s "5"s, "s=6.00\r\n"),
    ok("EmptyFile", "", "s=0.00\r\n"),
    ok("OnlyBlanksAndLineBreaks", "  \r\n\t\n \n", "s=0.00\r\n"),
    ok("Degenerate", "1 2 3", "s=0.00\r\n"),
    ok("NegativeSides", "-3 -4 -5", "s=6.00\r\n"),
    ok("TextAfterThirdNumber", "3 4 5 not a number\nmore\n", "s=6.00\r\n"),
    ok("LaterLinesNeverRead", "3 4 5\r\n3,4,5\r\n", "s=6.00\r\n"),
    ok("CtrlZAfterThird", "3 4 5\x1a" "garbage", "s=6.00\r\n"),
    ok("SeventyDigitToken", std::string(63, '0') + "3" + "000004 5", "s=6.00\r\n"),
    ok("ScientificArea", "3e18 4e18 5e18", "s= 6.0E+0036\r\n"),
    ok("NegativeZeroArea", "2 -2 0", "s=-0.00\r\n"),
    ok("TwoEqualSidesOnly", "2 2", "s=0.00\r\n"),
    // Exact only with 64-bit intermediates: doubles would make the product negative.
    ok("ExtendedPrecisionA", "0.8 2.3 3.1", "s=0.00\r\n"),
    ok("ExtendedPrecisionB", "5.2 8.7 13.9", "s=0.00\r\n"),
    ok("ExtendedPrecisionC", "6.1 1.19 7.29", "s=0.00\r\n"),
    ok("SideUnderflowsToZero", "1e-400 1 1", "s=0.00\r\n"),
    ok("DenormalSide", "1e-310 1 1", "s=0.00\r\n"),
    ok("Fractions", "0.5 0.5 0.5", "s=0.11\r\n"),
    fails("CommaSeparated", "3,4,5", reading_check, 106),
    fails("ByteOrderMark", "\xEF\xBB\xBF" "3 4 5", reading_check, 106),
    fails("RejectedTokenThenValid", "x 4 5", reading_check, 106),
    fails("NegativeProduct", "1 2 10", area_invalid, 207),
    fails("TwoNumbersOnly", "1 2", area_invalid, 207),
    fails("OneNumberOnly", "5", area_invalid, 207),
    fails("CtrlZEndsInput", "3 4\x1a" "5", area_invalid, 207),
    fails("SideBeyondDouble", "1e400 1 1", conversion_overflow, 205),
    fails("HalfPerimeterBeyondDouble", "1.5e308 1.5e308 1.5e308", half_perimeter_overflow, 205),
    fails("AreaBeyondDouble", "1e200 1e200 1e200", area_overflow, 205),
    fails("ConversionOverflow", "1e5000 1 1", conversion_overflow, 205),
    fails("InfiniteSide", "1e6000 1 1", area_invalid, 207),
    fails("NegativeInfiniteSide", "-1e6000 1 1", area_invalid, 207),
    fails("InfinitiesCancel", "1e6000 -1e6000 1", half_perimeter_invalid, 207),
    fails("FaultWinsOverPending106", "abc 1e400 1", conversion_overflow, 205),
};

// The case's input in test output (its name is the test's), instead of its bytes.
void PrintTo(const RunCase& c, std::ostream* out) {
  *out << heron::test::escaped(c.input);
}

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
