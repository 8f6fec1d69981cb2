// Binding, opening and closing, and the failure codes that replace one
// another in io_result.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "channel_fixture.h"
#include "platform/platform_errors.h"

namespace heron::textfile::test {
namespace {

using heron::test::read_bytes;
using heron::test::write_bytes;

TEST(ChannelRecord, FieldsInTheirOrder) {
  EXPECT_EQ(offsetof(TextChannel, os_handle), 0u);
  EXPECT_EQ(offsetof(TextChannel, state), 4u);
  EXPECT_EQ(offsetof(TextChannel, line_style), 6u);
  EXPECT_EQ(offsetof(TextChannel, capacity), 8u);
  EXPECT_LT(offsetof(TextChannel, fill), offsetof(TextChannel, data));
  EXPECT_LT(offsetof(TextChannel, close_op), offsetof(TextChannel, file_name));
  EXPECT_EQ(offsetof(TextChannel, storage), offsetof(TextChannel, file_name) + name_size);
  EXPECT_EQ(sizeof(TextChannel::storage), 128u);
}

class Binding : public ChannelTest {};

TEST_F(Binding, SetsEveryFieldAndKeepsTheBufferBytes) {
  TextChannel channel;
  std::memset(channel.storage, 0xA5, sizeof channel.storage);
  std::memset(channel.file_name, 'x', sizeof channel.file_name);
  channel.cursor = channel.fill = 77;
  channel.transfer_op = channel.flush_op = channel.close_op = no_op;
  io_result = 9;

  bind_name(channel, "input.txt");
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_EQ(channel.line_style, 1u);
  EXPECT_EQ(channel.capacity, 128u);
  EXPECT_EQ(channel.cursor, 0u);
  EXPECT_EQ(channel.fill, 0u);
  EXPECT_EQ(channel.os_handle, 0u);
  EXPECT_EQ(channel.data, channel.storage);
  EXPECT_EQ(channel.open_op, &os_open);
  EXPECT_EQ(channel.transfer_op, nullptr);
  EXPECT_EQ(channel.flush_op, nullptr);
  EXPECT_EQ(channel.close_op, nullptr);
  EXPECT_STREQ(channel.file_name, "input.txt");
  EXPECT_EQ(channel.file_name[259], '\0');
  for (const std::uint8_t byte : channel.storage) ASSERT_EQ(byte, 0xA5);
  EXPECT_EQ(io_result, 9u);  // binding reports nothing
}

TEST_F(Binding, NameOfAFullFieldIsRefusedNeverCutShort) {
  // 259 characters fit; 260 or more fill the field without a NUL and the
  // open refuses them with 206, touching nothing beyond the field.
  const std::string base = dir.path() + "/";
  const std::string fits = base + std::string(259 - base.size(), 'f');
  const std::string too_long = base + std::string(400 - base.size(), 'f');
  const std::string cut = too_long.substr(0, 259);
  write_bytes(cut, "3 4 5");  // what the name cut short would open

  TextChannel channel;
  std::memset(channel.storage, 0x5A, sizeof channel.storage);
  bind_name(channel, fits.c_str());
  EXPECT_EQ(std::string(channel.file_name), fits);

  bind_name(channel, too_long.c_str());
  EXPECT_EQ(std::memcmp(channel.file_name, too_long.data(), name_size), 0);
  for (const std::uint8_t byte : channel.storage) ASSERT_EQ(byte, 0x5A);
  open_input(channel);
  EXPECT_EQ(io_result, platform::error_filename_too_long);
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  open_output(channel);
  EXPECT_EQ(io_result, platform::error_filename_too_long);
  EXPECT_EQ(read_bytes(cut), "3 4 5");
}

TEST_F(Binding, UnboundRecordIsRefusedAndLeftAsItWas) {
  static TextChannel never_bound;  // static: all bytes zero
  TextChannel garbage;
  std::memset(static_cast<void*>(&garbage), 0x11, sizeof garbage);
  for (TextChannel* channel : {&never_bound, &garbage}) {
    unsigned char before[sizeof(TextChannel)];
    std::memcpy(before, static_cast<void*>(channel), sizeof before);
    io_result = 0;
    open_input(*channel);
    EXPECT_EQ(io_result, 102u);
    io_result = 0;
    open_output(*channel);
    EXPECT_EQ(io_result, 102u);
    EXPECT_EQ(std::memcmp(before, static_cast<void*>(channel), sizeof before), 0);
  }
}

// On a channel that is bound but not open, every operation fails in its own
// way and carries on; the code it leaves in io_result is in the table.
struct ClosedCase {
  const char* label;
  void (*operation)(TextChannel&);
  std::uint32_t expected;
};

class ClosedChannel : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedChannel, LeavesItsCode) {
  io_result = 0;
  TextChannel channel;
  bind_name(channel, "never-opened.txt");
  GetParam().operation(channel);
  EXPECT_EQ(io_result, GetParam().expected);
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_EQ(channel.cursor, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosedChannel,
    ::testing::Values(
        ClosedCase{"NextChar", [](TextChannel& c) { EXPECT_EQ(next_char(c), eof_signal); }, 104},
        ClosedCase{"AtEnd", [](TextChannel& c) { EXPECT_TRUE(at_end_after_blanks(c)); }, 104},
        ClosedCase{"SkipLine", [](TextChannel& c) { skip_line(c); }, 104},
        ClosedCase{"PutChars", [](TextChannel& c) { put_chars(c, "abc", 3); }, 105},
        ClosedCase{"PutSpaces", [](TextChannel& c) { put_spaces(c, 200); }, 105},
        ClosedCase{"WriteString", [](TextChannel& c) { write_string(c, "s=", 5); }, 105},
        // The line break fails with 105, then the flush with 103.
        ClosedCase{"EndLine", [](TextChannel& c) { end_line(c); }, 103},
        ClosedCase{"Flush", [](TextChannel& c) { flush_channel(c); }, 103},
        ClosedCase{"Close", [](TextChannel& c) { close_channel(c); }, 103}),
    [](const auto& info) { return std::string(info.param.label); });

class Opening : public ChannelTest {};

TEST_F(Opening, FailuresLeaveTheChannelClosedAndTheFilesAlone) {
  write_bytes(path("ro.txt"), "keep", 0444);
  TextChannel channel;
  bind_name(channel, path("missing.txt").c_str());
  open_input(channel);
  EXPECT_EQ(io_result, platform::error_file_not_found);
  EXPECT_EQ(channel.state, ChannelMode::Closed);

  bind_name(channel, path("no/such/dir.txt").c_str());
  open_output(channel);
  EXPECT_EQ(io_result, platform::error_path_not_found);

  bind_name(channel, path("ro.txt").c_str());
  open_output(channel);
  EXPECT_EQ(io_result, platform::error_access_denied);
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_EQ(read_bytes(path("ro.txt")), "keep");

  // Later failures replace the code: reading the closed channel, then the
  // line end whose flush fails last.
  EXPECT_EQ(next_char(channel), eof_signal);
  EXPECT_EQ(io_result, 104u);
  end_line(channel);
  EXPECT_EQ(io_result, 103u);
}

TEST_F(Opening, OutputIsTruncatedAtTheOpenAndWrittenAtTheClose) {
  write_bytes(path("output.txt"), "an earlier, longer output");
  TextChannel channel;
  create(channel);
  EXPECT_EQ(channel.state, ChannelMode::Writing);
  EXPECT_EQ(channel.flush_op, &no_op);  // a disk file
  EXPECT_EQ(read_bytes(path("output.txt")), "");
  write_string(channel, "s=", 0);
  end_line(channel);
  EXPECT_TRUE(calls.writes.empty());
  EXPECT_EQ(read_bytes(path("output.txt")), "");
  close_channel(channel);
  EXPECT_EQ(calls.writes, std::vector<std::uint32_t>{4});
  EXPECT_EQ(read_bytes(path("output.txt")), "s=\r\n");
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_EQ(io_result, 0u);
}

TEST_F(Opening, OpeningAnOpenChannelClosesItFirst) {
  // Written, then reopened for reading on the same record: the waiting bytes
  // are written out by the implied close and read back.
  TextChannel channel;
  create(channel, "data.txt");
  put_chars(channel, "12 34\r\n", 7);
  open_input(channel);
  // Had the writing handle stayed open, its lock would refuse this open (32).
  EXPECT_EQ(io_result, 0u);
  EXPECT_EQ(channel.state, ChannelMode::Reading);
  std::string got;
  for (std::int32_t c; (c = next_char(channel)) != eof_signal;) got += static_cast<char>(c);
  EXPECT_EQ(got, "12 34\r\n");
  close_channel(channel);
  EXPECT_EQ(io_result, 0u);
  close_channel(channel);
  EXPECT_EQ(io_result, 103u);
}

TEST_F(Opening, FailedWriteOutKeepsTheChannelWritingWithItsHandle) {
  write_bytes(path("output.txt"), "old");
  TextChannel channel;
  create(channel);
  put_chars(channel, "s=6.00\r\n", 8);
  platform::inject_failure(platform::CallKind::write, 1, platform::error_disk_full);
  close_channel(channel);
  EXPECT_EQ(io_result, platform::error_disk_full);
  EXPECT_EQ(channel.state, ChannelMode::Writing);
  EXPECT_EQ(channel.cursor, 0u);
  EXPECT_NE(fcntl(static_cast<int>(channel.os_handle), F_GETFD), -1);
  EXPECT_EQ(read_bytes(path("output.txt")), "");  // truncated, and stays empty
  // A second close has nothing left to write and closes the handle.
  close_channel(channel);
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_EQ(fcntl(static_cast<int>(channel.os_handle), F_GETFD), -1);
}

TEST_F(Opening, FailedCloseLeavesTheChannelClosed) {
  TextChannel input;
  TextChannel output;
  open_with(input, "3 4 5");
  create(output);
  platform::inject_failure(platform::CallKind::close_input, 1, 23);
  platform::inject_failure(platform::CallKind::close_output, 1, 5);
  close_channel(input);
  EXPECT_EQ(io_result, 23u);
  EXPECT_EQ(input.state, ChannelMode::Closed);
  close_channel(output);
  EXPECT_EQ(io_result, 5u);
  EXPECT_EQ(output.state, ChannelMode::Closed);
}

TEST_F(Opening, CharacterDeviceFlushesAtEachLineEnd) {
  TextChannel channel;
  bind_name(channel, "/dev/full");
  open_output(channel);
  ASSERT_EQ(io_result, 0u);
  EXPECT_EQ(channel.flush_op, &os_write);
  write_string(channel, "s=", 0);
  end_line(channel);  // the write reaches the device at once, and fails there
  EXPECT_EQ(io_result, platform::error_disk_full);
  EXPECT_EQ(channel.cursor, 0u);
  io_result = 0;
  close_channel(channel);  // nothing waits, so the close succeeds
  EXPECT_EQ(io_result, 0u);
}

TEST_F(Opening, EmptyNameIsTheStandardHandleAndIsNeverClosed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved_stdout = dup(STDOUT_FILENO);
  ASSERT_GE(dup2(fds[1], STDOUT_FILENO), 0);
  TextChannel channel;
  bind_name(channel, "");
  open_output(channel);
  const platform::Handle handle = channel.os_handle;
  write_string(channel, "hi", 0);
  end_line(channel);
  close_channel(channel);
  const bool still_open = fcntl(STDOUT_FILENO, F_GETFD) != -1;
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  close(fds[1]);
  EXPECT_EQ(io_result, 0u);
  EXPECT_EQ(handle, platform::get_std_handle(platform::StdHandle::output));
  EXPECT_TRUE(still_open);
  char buffer[16];
  const ssize_t n = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "hi\r\n");
}

TEST(IoResult, IsHeldPerThread) {
  io_result = 0;
  std::uint32_t seen_in_thread = 1;
  std::thread other([&] {
    seen_in_thread = io_result;
    TextChannel channel;
    bind_name(channel, "x");
    close_channel(channel);  // 103 in that thread only
  });
  other.join();
  EXPECT_EQ(seen_in_thread, 0u);
  EXPECT_EQ(io_result, 0u);
}

}  // namespace
}  // namespace heron::textfile::test
