// read_real and write_real: tokens of at most 64 bytes cut from the input,
// and numbers written through the buffer in their field.
#include <ostream>
#include <string>

#include "channel_fixture.h"
#include "escaped.h"
#include "realconv/realconv.h"
#include "x87/x87.h"

namespace heron::textfile::test {
namespace {

// The extended value of a double, by the unit's exact load: every value
// here is a double, and the result is the same on any machine.
Extended ext(double v) { return x87::load_double(v); }

struct ReadCase {
  const char* label;
  std::string input;
  double a, b, c;           // the three values read
  std::uint32_t io_result;  // after the three reads and skip_line
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << heron::test::escaped(c.input);
}

class ReadReal : public ChannelTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadReal, ReadsThreeNumbersAsTheReadingStatementDoes) {
  const ReadCase& c = GetParam();
  TextChannel channel;
  open_with(channel, c.input);
  const Extended a = read_real(channel);
  const Extended b = read_real(channel);
  const Extended third = read_real(channel);
  skip_line(channel);
  EXPECT_EQ(io_result, c.io_result);
  if (c.io_result == 0) {
    EXPECT_EQ(a, ext(c.a));  // a rejected first token's value is realconv's
  }
  EXPECT_EQ(b, ext(c.b));
  EXPECT_EQ(third, ext(c.c));
}

const std::string token64 = std::string(63, '0') + "3";

INSTANTIATE_TEST_SUITE_P(
    Table, ReadReal,
    ::testing::Values(
        ReadCase{"Blanks", "3 4 5\r\n", 3, 4, 5, 0},
        ReadCase{"Tabs", "3\t4\t5", 3, 4, 5, 0},
        ReadCase{"LinesOfLf", "3\n4\n5\n", 3, 4, 5, 0},
        ReadCase{"LinesOfCr", "3\r4\r5\r", 3, 4, 5, 0},
        ReadCase{"NulBytes", std::string("3\0" "4\0" "5", 5), 3, 4, 5, 0},
        ReadCase{"Signs", "-3 +4 5e0 junk after", -3, 4, 5, 0},
        ReadCase{"Empty", "", 0, 0, 0, 0},
        ReadCase{"OnlyBlanks", " \r\n\t\n  ", 0, 0, 0, 0},
        ReadCase{"TwoNumbers", "3 4", 3, 4, 0, 0},
        ReadCase{"CtrlZ", "3 4\x1a" "5", 3, 4, 0, 0},
        // 64 bytes end a token: the 70-byte one is read as two.
        ReadCase{"LongToken", token64 + "456789 7", 3, 456789, 7, 0},
        ReadCase{"AcrossTheRefill", std::string(126, ' ') + "12345 6 7", 12345, 6, 7, 0},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF" "3 4 5", 0, 4, 5, 106},
        ReadCase{"Commas", "3,4,5", 0, 0, 0, 106},
        ReadCase{"RejectedThenMore", "x1 4 5", 0, 4, 5, 106}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ChannelTest, ReadRealOnAClosedChannelIsZeroWith104) {
  TextChannel channel;
  bind_name(channel, path("input.txt").c_str(), io_result);
  const Extended value = read_real(channel);
  EXPECT_EQ(io_result, 104u);
  EXPECT_EQ(value, ext(0.0));
}

TEST_F(ChannelTest, WriteRealTheOutputLine) {
  TextChannel channel;
  create(channel);
  write_string(channel, "s=", 0);
  write_real(channel, ext(6.0), 2, 2);
  end_line(channel);
  EXPECT_TRUE(calls.writes.empty());
  close_channel(channel);
  EXPECT_EQ(io_result, 0u);
  EXPECT_EQ(heron::test::read_bytes(path("output.txt")), "s=6.00\r\n");
}

TEST_F(ChannelTest, WriteRealPadsBeyondTheRenderedWidth) {
  // The text comes right-aligned in at most 255 characters; the rest of a
  // wider field is padded here.
  char text[256];
  const std::uint32_t length = realconv::render_real(ext(1.5), 300, 2, text);
  ASSERT_LE(length, 255u);
  TextChannel channel;
  create(channel);
  write_real(channel, ext(1.5), 300, 2);
  close_channel(channel);
  const std::string out = heron::test::read_bytes(path("output.txt"));
  EXPECT_EQ(out, std::string(300 - 4, ' ') + "1.50");
}

}  // namespace
}  // namespace heron::textfile::test
