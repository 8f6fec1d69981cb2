// Character input: refills of 128 bytes, the final end of file and Ctrl-Z,
// blanks, line skipping and failed reads.
#include <ostream>
#include <string>

#include "channel_fixture.h"
#include "escaped.h"
#include "platform/platform_errors.h"

namespace heron::textfile::test {
namespace {

class Reading : public ChannelTest {
 protected:
  // Every byte up to the end, then eof_signal.
  std::string drain(TextChannel& channel) {
    std::string got;
    for (std::int32_t c; (c = next_char(channel)) != eof_signal;) {
      EXPECT_GE(c, 0);
      EXPECT_LE(c, 255);
      got += static_cast<char>(c);
    }
    return got;
  }
  TextChannel channel;
};

TEST_F(Reading, EmptyFileIsOneReadAndFinal) {
  open_with(channel, "");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(at_end_after_blanks(channel));
  skip_line(channel);
  EXPECT_EQ(next_char(channel), eof_signal);
  EXPECT_EQ(calls.reads, 1u);
  EXPECT_EQ(io_result, 0u);
}

TEST_F(Reading, RefillsAcrossBufferBoundaries) {
  for (const std::size_t size : {127u, 128u, 129u, 300u}) {
    SCOPED_TRACE(size);
    calls = SystemCalls{};
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(27 + i % 200);  // no 26
    open_with(channel, bytes);
    EXPECT_EQ(drain(channel), bytes);
    // One read per 128 bytes begun, and one that finds the end; after that
    // the end is final.
    const std::uint32_t expected_reads = (size + 127) / 128 + 1;
    EXPECT_EQ(calls.reads, expected_reads);
    EXPECT_EQ(next_char(channel), eof_signal);
    EXPECT_EQ(calls.reads, expected_reads);
    close_channel(channel);
  }
}

TEST_F(Reading, CtrlZEndsTheInputForGood) {
  open_with(channel, std::string("ab\x1a") + "cd\n");
  EXPECT_EQ(drain(channel), "ab");
  const std::uint32_t cursor = channel.cursor;
  EXPECT_EQ(next_char(channel), eof_signal);
  EXPECT_TRUE(at_end_after_blanks(channel));
  skip_line(channel);
  EXPECT_EQ(channel.cursor, cursor);
  EXPECT_EQ(calls.reads, 1u);
}

TEST_F(Reading, BlanksAreEveryByteUpTo32) {
  std::string blanks;
  for (int b = 0; b <= 32; ++b) {
    if (b != 26) blanks += static_cast<char>(b);
  }
  for (const int first : {int{'3'}, int{'-'}, int{','}, 0x80, 0xEF, 0xFF}) {
    open_with(channel, blanks + static_cast<char>(first) + "rest");
    EXPECT_FALSE(at_end_after_blanks(channel));
    EXPECT_EQ(next_char(channel), first);  // put back, delivered again
    close_channel(channel);
  }
  open_with(channel, blanks + blanks);
  EXPECT_TRUE(at_end_after_blanks(channel));
}

struct SkipCase {
  const char* label;
  std::string input;
  std::string after;  // what remains after one skip_line
};

void PrintTo(const SkipCase& c, std::ostream* out) {
  *out << heron::test::escaped(c.input);
}

class SkipLine : public Reading, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipLine, ConsumesThroughTheFirstLineFeed) {
  open_with(channel, GetParam().input);
  skip_line(channel);
  EXPECT_EQ(drain(channel), GetParam().after);
  EXPECT_EQ(io_result, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkipLine,
    ::testing::Values(SkipCase{"CrLf", "3 4 5 junk\r\nnext\r\n", "next\r\n"},
                      SkipCase{"LfOnly", "3 4 5\nnext\n", "next\n"},
                      SkipCase{"CrOnlyRunsToTheEnd", "3 4 5\rnext\rmore", ""},
                      SkipCase{"EmptyLine", "\n\nx", "\nx"},
                      SkipCase{"NoLineEnd", "3 4 5", ""},
                      SkipCase{"StopsAtCtrlZ", std::string("ab\x1a\nx"), ""},
                      SkipCase{"LineFeedAtByte128", std::string(127, 'x') + "\nafter", "after"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Reading, FailedReadIsStoredAndTheNextCallAsksAgain) {
  open_with(channel, "12");
  platform::inject_failure(platform::CallKind::read, 1, 23);
  EXPECT_EQ(next_char(channel), eof_signal);
  EXPECT_EQ(io_result, 23u);
  EXPECT_EQ(drain(channel), "12");
  EXPECT_EQ(io_result, 23u);  // never cleared
  EXPECT_EQ(calls.reads, 3u);

  // A failure in the middle of the buffer's life: after 128 bytes. The file
  // is closed before it is written again, which a held file would refuse.
  close_channel(channel);
  io_result = 0;
  calls = SystemCalls{};
  open_with(channel, std::string(128, 'a') + "b");
  platform::inject_failure(platform::CallKind::read, 2, 1117);
  EXPECT_EQ(drain(channel), std::string(128, 'a'));
  EXPECT_EQ(io_result, 1117u);
  EXPECT_EQ(drain(channel), "b");
}

TEST_F(Reading, BrokenPipeIsTheEndOfTheFile) {
  open_with(channel, "12");
  platform::inject_failure(platform::CallKind::read, 1, platform::error_broken_pipe);
  EXPECT_EQ(next_char(channel), eof_signal);
  EXPECT_EQ(io_result, 0u);
  EXPECT_EQ(next_char(channel), eof_signal);  // final, as any end
  EXPECT_EQ(calls.reads, 1u);
}

}  // namespace
}  // namespace heron::textfile::test
