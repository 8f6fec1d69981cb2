// The table of inputs and what heron gives for each: the bytes of
// output.txt on success, of standard output on an error, and the exit status.
// Shared by the end-to-end tests of the program and those of the library.
#pragma once

#include <ostream>
#include <string>

namespace heron_test {

using namespace std::string_literals;

struct RunCase {
  const char* name;
  std::string input;
  std::string expected_line;    // the bytes of output.txt on success
  std::string expected_report;  // the bytes of standard output on an error
  int expected_status;
};

// Addresses of the report: the six checks and the three arithmetic steps.
inline const std::string reading_check = "Runtime error 106 at 00401057\r\n";
inline const std::string conversion_overflow = "Runtime error 205 at 0040103C\r\n";
inline const std::string half_perimeter_overflow = "Runtime error 205 at 00401079\r\n";
inline const std::string half_perimeter_invalid = "Runtime error 207 at 00401079\r\n";
inline const std::string area_overflow = "Runtime error 205 at 004010A5\r\n";
inline const std::string area_invalid = "Runtime error 207 at 004010A5\r\n";

// Names the case in test output, instead of its bytes.
inline void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

inline RunCase ok(const char* name, std::string input, std::string line) {
  return {name, std::move(input), std::move(line), "", 0};
}
inline RunCase fails(const char* name, std::string input, std::string report, int status) {
  return {name, std::move(input), "", std::move(report), status};
}

inline const RunCase run_cases[] = {
    ok("ThreeFourFive", "3 4 5", "s=6.00\r\n"),
    ok("OneSidePerLine", "3\r\n4\r\n5\r\n", "s=6.00\r\n"),
    ok("TabsAndLf", "3\t4\n5\n", "s=6.00\r\n"),
    ok("CrOnlyLineEnds", "3\r4\r5\rjunk", "s=6.00\r\n"),
    ok("NulSeparators", "3\0"s "4\0"s "5"s, "s=6.00\r\n"),
    ok("LastNumberAtEndOfFile", "3 4 5", "s=6.00\r\n"),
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

}  // namespace heron_test
