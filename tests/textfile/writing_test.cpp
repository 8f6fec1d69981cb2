// Buffered output: the write-out at exactly 128 bytes, padding in blocks of
// 64, right alignment, and what a failed write drops.
#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "escaped.h"
#include "platform/platform_errors.h"

namespace heron::textfile::test {
namespace {

using heron::test::read_bytes;

class Writing : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    create(channel);
  }
  // Closes the channel and gives what reached the file.
  std::string written() {
    close_channel(channel);
    return read_bytes(path("output.txt"));
  }
  TextChannel channel;
};

struct PutCase {
  const char* label;
  std::vector<std::uint32_t> counts;   // successive put_chars
  std::vector<std::uint32_t> writes;   // WriteFile sizes during them
  std::uint32_t waiting;               // bytes left in the buffer
};

void PrintTo(const PutCase& c, std::ostream* out) {
  *out << "put_chars of " << ::testing::PrintToString(c.counts) << " writes "
       << ::testing::PrintToString(c.writes) << ", leaves " << c.waiting;
}

class PutChars : public Writing, public ::testing::WithParamInterface<PutCase> {};

TEST_P(PutChars, WritesOutEachFullBuffer) {
  std::string all;
  for (const std::uint32_t count : GetParam().counts) {
    std::string bytes;
    for (std::uint32_t i = 0; i < count; ++i) bytes += static_cast<char>('a' + (all.size() + i) % 26);
    put_chars(channel, bytes.data(), count);
    all += bytes;
  }
  EXPECT_EQ(calls.writes, GetParam().writes);
  EXPECT_EQ(channel.cursor, GetParam().waiting);
  EXPECT_EQ(written(), all);
  EXPECT_EQ(io_result, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PutChars,
    ::testing::Values(PutCase{"Nothing", {0}, {}, 0},
                      PutCase{"OneShort", {127}, {}, 127},
                      PutCase{"ExactlyFull", {128}, {128}, 0},
                      PutCase{"FilledByTheLastByte", {127, 1}, {128}, 0},
                      PutCase{"Straddling", {100, 100}, {128}, 72},
                      PutCase{"TwoBuffersAndARest", {300}, {128, 128}, 44},
                      PutCase{"TwoBuffersExactly", {256}, {128, 128}, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Every short count (the inline copy's cases: 1-3, 4-7, 8-15, 16-32 bytes)
// after every count of bytes already waiting, up to a full buffer: each byte
// lands once, in order, and nothing beyond the count is written.
TEST_F(Writing, ShortTextsAfterAnyWaitingBytes) {
  for (std::uint32_t waiting = 0; waiting < buffer_size; waiting += 5) {
    for (std::uint32_t count = 0; count <= 33; ++count) {
      TextChannel out;
      bind_name(out, "unused", io_result);
      out.state = ChannelMode::Writing;
      out.transfer_op = [](TextChannel& c) {
        c.cursor = 0;
        return 0u;
      };
      std::memset(out.storage, '.', sizeof out.storage);
      out.cursor = waiting;
      std::string bytes;
      for (std::uint32_t i = 0; i < count; ++i) bytes += static_cast<char>('A' + i);
      put_chars(out, bytes.data(), count);
      const std::uint32_t end = waiting + count;
      const std::string buffer(reinterpret_cast<const char*>(out.storage), buffer_size);
      if (end < buffer_size) {
        ASSERT_EQ(buffer.substr(waiting, count), bytes) << waiting << " + " << count;
        ASSERT_EQ(buffer.substr(end), std::string(buffer_size - end, '.')) << waiting << " + " << count;
        ASSERT_EQ(out.cursor, end);
      } else {
        // The buffer filled and was written out: the rest starts it again.
        ASSERT_EQ(out.cursor, end - buffer_size) << waiting << " + " << count;
        ASSERT_EQ(buffer.substr(0, end - buffer_size), bytes.substr(buffer_size - waiting));
      }
    }
  }
}

TEST_F(Writing, FailedWriteDropsItsBufferAndTheRestOfTheCall) {
  platform::inject_failure(platform::CallKind::write, 1, platform::error_disk_full);
  put_chars(channel, std::string(300, 'x').data(), 300);
  EXPECT_EQ(io_result, platform::error_disk_full);
  EXPECT_EQ(channel.cursor, 0u);
  EXPECT_EQ(calls.writes, std::vector<std::uint32_t>{128});
  put_chars(channel, "ok", 2);  // later writes fill the buffer again
  EXPECT_EQ(written(), "ok");
  EXPECT_EQ(io_result, platform::error_disk_full);
}

TEST_F(Writing, NotWritingIsRefused) {
  TextChannel input;
  open_with(input, "3 4 5");
  put_chars(input, "abc", 3);
  EXPECT_EQ(io_result, 105u);
  EXPECT_EQ(input.cursor, 0u);
  EXPECT_EQ(next_char(input), '3');  // the input is untouched
}

TEST_F(Writing, SpacesGoInBlocksOf64) {
  put_spaces(channel, 200);  // 64, 64 (the buffer fills and goes out), 64, 8
  EXPECT_EQ(calls.writes, std::vector<std::uint32_t>{128});
  EXPECT_EQ(channel.cursor, 72u);
  put_spaces(channel, 0);
  put_spaces(channel, -5);
  put_spaces(channel, INT_MIN);
  EXPECT_EQ(written(), std::string(200, ' '));
}

TEST_F(Writing, SpacesStopAfterABlockWhenAnyFailureIsPending) {
  // Even a failure from before the call ends the padding after one block.
  io_result = 5;
  put_spaces(channel, 200);
  EXPECT_EQ(channel.cursor, 64u);
  // A count of 64 or less is one put_chars, whatever is pending.
  put_spaces(channel, 64);
  EXPECT_EQ(channel.cursor, 0u);
  EXPECT_EQ(written(), std::string(128, ' '));
}

TEST_F(Writing, TextFollowsEvenWhenItsSpacesFailed) {
  platform::inject_failure(platform::CallKind::write, 1, platform::error_disk_full);
  write_string(channel, "xy", 200);  // the second block fills the buffer; its write fails
  EXPECT_EQ(io_result, platform::error_disk_full);
  EXPECT_EQ(channel.cursor, 2u);
  EXPECT_EQ(written(), "xy");
}

struct AlignCase {
  const char* label;
  std::string text;
  std::int32_t width;
  std::string expected;
};

void PrintTo(const AlignCase& c, std::ostream* out) {
  *out << heron::test::escaped(c.text) << " in width " << c.width;
}

class WriteString : public Writing, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(WriteString, RightAlignsInTheWidth) {
  write_string(channel, GetParam().text, GetParam().width);
  EXPECT_EQ(written(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteString,
    ::testing::Values(AlignCase{"Padded", "ab", 5, "   ab"},
                      AlignCase{"WidthZero", "s=", 0, "s="},
                      AlignCase{"WidthOne", "ab", 1, "ab"},
                      AlignCase{"WidthEqual", "ab", 2, "ab"},
                      AlignCase{"Negative", "ab", -5, "ab"},
                      AlignCase{"MostNegative", "ab", INT_MIN, "ab"},
                      AlignCase{"EmptyText", "", 3, "   "},
                      AlignCase{"WiderThanTheBuffer", "ab", 300, std::string(298, ' ') + "ab"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Writing, LineEndsAreCrLf) {
  end_line(channel);
  end_line(channel);
  EXPECT_TRUE(calls.writes.empty());  // a disk file: nothing goes out at a line end
  EXPECT_EQ(written(), "\r\n\r\n");
}

}  // namespace
}  // namespace heron::textfile::test
