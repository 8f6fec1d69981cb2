// Every failing system call of a run, through the platform's failure seam:
// the run ends at the check after the failing statement with the report and
// the exit status of the code's low eight bits (a multiple of 256 ends with
// 255, never with the status of success), and an output.txt that existed
// before the run keeps its bytes unless the failure came after heron opened
// it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "heron_process.h"

namespace heron_faultinject {
namespace {

using heron_test::ScratchDir;

const std::string input = "3 4 5\r\n";
const std::string earlier_output = "an output.txt from before\r\n";

std::string report(std::uint32_t number, std::uint32_t address) {
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error %3u at %08X\r\n", number, address);
  return text;
}

std::uint32_t error_number(std::uint32_t code) {
  const std::uint32_t low = code & 0xFF;
  return low == 0 ? 255 : low;
}

struct Arm {
  std::string kind;
  std::uint32_t nth;
  std::uint32_t code;
};

struct Observed {
  Ended ended;
  std::optional<std::string> output;
  std::optional<std::string> input;
};

Observed run_injected(const std::vector<Arm>& arms, const std::string& input_text) {
  ScratchDir dir;
  dir.write("input.txt", input_text);
  dir.write("output.txt", earlier_output);
  std::vector<std::string> command = emulator_prefix();
  command.push_back(INJECTED_RUN);
  for (const Arm& arm : arms) {
    command.push_back(arm.kind);
    command.push_back(std::to_string(arm.nth));
    command.push_back(std::to_string(arm.code));
  }
  Observed observed;
  observed.ended = Child(command, dir.path()).finish();
  observed.output = dir.read("output.txt");
  observed.input = dir.read("input.txt");
  return observed;
}

// Where each kind of call fails the run with "3 4 5", and what output.txt
// holds then: the earlier bytes until heron opens it; empty (truncated) when
// the write of the line fails; the line when only the close fails.
struct Step {
  const char* kind;
  std::uint32_t address;
  std::optional<std::string> output;  // nullopt: the earlier bytes, unchanged
};

void PrintTo(const Step& step, std::ostream* out) {
  char address[16];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(step.address));
  *out << step.kind << " at " << address;
}
const Step steps[] = {
    {"open-input", 0x0040101A, std::nullopt},
    {"read", 0x00401057, std::nullopt},
    {"close-input", 0x004010C3, std::nullopt},
    {"open-output", 0x004010E1, std::nullopt},
    {"write", 0x0040113F, ""},
    {"close-output", 0x0040113F, line},
};

// Codes the run meets and the edges of the low-eight-bits rule: 267 ends
// with 11, 512 and 256 with 255 (not 0), 1921 with 129.
const std::uint32_t codes[] = {2, 3, 5, 32, 112, 267, 512, 256, 1921, 0xFFFFFF05};

class FirstCallFails : public ::testing::TestWithParam<Step> {};

TEST_P(FirstCallFails, EndsWithTheReportAndKeepsOrEmptiesTheOutput) {
  const Step& step = GetParam();
  for (const std::uint32_t code : codes) {
    SCOPED_TRACE(std::string(step.kind) + " fails with " + std::to_string(code));
    const Observed got = run_injected({{step.kind, 1, code}}, input);
    EXPECT_EQ(got.ended.signal, 0);
    EXPECT_EQ(got.ended.exit_status, static_cast<int>(error_number(code)));
    EXPECT_EQ(got.ended.standard_output, report(error_number(code), step.address));
    EXPECT_EQ(got.output, step.output.value_or(earlier_output));
    EXPECT_EQ(got.input, input);
  }
}

INSTANTIATE_TEST_SUITE_P(EachCall, FirstCallFails, ::testing::ValuesIn(steps),
                         [](const ::testing::TestParamInfo<Step>& info) {
                           std::string name = info.param.kind;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST(InjectedRun, ACallThatIsNeverReachedChangesNothing) {
  // A run makes one open of each file, one read, one write and two closes.
  for (const char* kind : {"open-input", "close-input", "open-output", "close-output", "read"}) {
    SCOPED_TRACE(kind);
    const Observed got = run_injected({{kind, 2, 5}}, input);
    EXPECT_EQ(got.ended.exit_status, 0);
    EXPECT_EQ(got.ended.standard_output, "");
    EXPECT_EQ(got.output, line);
  }
}

TEST(InjectedRun, AReadFailingInTheMiddleOfTheInputEndsAtTheReadingCheck) {
  // 200 blanks first: the second read of 128 bytes fails between the sides.
  const Observed got = run_injected({{"read", 2, 23}}, std::string(200, ' ') + input);
  EXPECT_EQ(got.ended.exit_status, 23);
  EXPECT_EQ(got.ended.standard_output, report(23, 0x00401057));
  EXPECT_EQ(got.output, earlier_output);
}

TEST(InjectedRun, AFailingWriteOfTheReportIsIgnored) {
  // The report is two writes, the line and CR LF: losing the first still
  // leaves the second, and the status.
  const Observed first = run_injected({{"open-input", 1, 2}, {"write", 1, 112}}, input);
  EXPECT_EQ(first.ended.exit_status, 2);
  EXPECT_EQ(first.ended.standard_output, "\r\n");
  EXPECT_EQ(first.output, earlier_output);

  const Observed second = run_injected({{"open-input", 1, 2}, {"write", 2, 112}}, input);
  EXPECT_EQ(second.ended.exit_status, 2);
  EXPECT_EQ(second.ended.standard_output, report(2, 0x0040101A).substr(0, 29));
}

TEST(InjectedRun, AFailureAfterAFaultIsNotReached) {
  // 1 2 10 ends with 207 in the area step, before the input is closed: an
  // armed close of the input never happens and the output is untouched.
  const Observed got = run_injected({{"close-input", 1, 5}, {"open-output", 1, 5}}, "1 2 10");
  EXPECT_EQ(got.ended.exit_status, 207);
  EXPECT_EQ(got.ended.standard_output.size(), 31u);
  EXPECT_EQ(got.ended.standard_output.substr(0, 18), "Runtime error 207 ");
  EXPECT_EQ(got.output, earlier_output);
}

}  // namespace
}  // namespace heron_faultinject
