#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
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

// Every number a report can carry, with addresses of every digit at every
// place, against the C library's formatting.
TEST(RunReport, MatchesPrintfForAnyNumberAndAddress) {
  std::mt19937 rng(20261218);
  for (int i = 0; i < 100000; ++i) {
    const std::int32_t number = i % 256;
    const std::uint32_t address = i < 16 ? 0x11111111u * static_cast<std::uint32_t>(i) : rng();
    char expected[64];  // room for any int, as the compiler counts
    std::snprintf(expected, sizeof expected, "Runtime error %3d at %08X", static_cast<int>(number),
                  static_cast<unsigned>(address));
    ASSERT_EQ(report(number, address), expected) << std::hex << address;
  }
}

// Each check ends the run with the low eight bits of io_result; a failure
// whose low byte is 0 must not end as a success; no failure carries on.
TEST(RunCheckIo, ErrorNumberIsTheLowByteNeverZero) {
  EXPECT_EQ(io_error_number(267), 11);
  EXPECT_EQ(io_error_number(112), 112);
  EXPECT_EQ(io_error_number(1921), 129);
  EXPECT_EQ(io_error_number(512), 255);
  EXPECT_EQ(io_error_number(0x10000), 255);
  EXPECT_EQ(io_error_number(0), 0);
}

}  // namespace
}  // namespace heron::run
