#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "run/run.h"
#include "textfile/textfile.h"

namespace heron::run {
namespace {

std::string report(std::int32_t number, std::uint32_t address) {
  char line[report_length];
  compose_report(number, address, line);
  return std::string(line, report_length);
}

TEST(RunReport, NumberRightAlignedAddressInHex) {
  EXPECT_EQ(report(106, 0x0040101A), "Runtime error 106 at 0040101A");
  EXPECT_EQ(report(2, 0x0040101A), "Runtime error   2 at 0040101A");
  EXPECT_EQ(report(32, 0x004010E1), "Runtime error  32 at 004010E1");
  EXPECT_EQ(report(0, 0x1), "Runtime error   0 at 00000001");
  EXPECT_EQ(report(255, 0xFFFFFFFF), "Runtime error 255 at FFFFFFFF");
  EXPECT_EQ(report(207, 0xABCDEF12), "Runtime error 207 at ABCDEF12");
}

// Each check ends the run with the low eight bits of io_result; a failure
// whose low byte is 0 must not end as a success.
TEST(RunCheckIoDeathTest, EndsWithTheLowByte) {
  EXPECT_EXIT(
      {
        textfile::io_result = 267;
        check_io(0x00401057);
      },
      ::testing::ExitedWithCode(11), "");
  EXPECT_EXIT(
      {
        textfile::io_result = 112;
        check_io(0x0040113F);
      },
      ::testing::ExitedWithCode(112), "");
}

TEST(RunCheckIoDeathTest, MultipleOf256EndsWith255) {
  EXPECT_EXIT(
      {
        textfile::io_result = 512;
        check_io(0x00401057);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST(RunCheckIo, NoFailureCarriesOn) {
  textfile::io_result = 0;
  check_io(0x00401057);
  SUCCEED();
}

}  // namespace
}  // namespace heron::run
