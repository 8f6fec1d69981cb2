// Binding, opening and closing, and the failure codes that replace one
// another in io_result.
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "platform/platform_errors.h"
#include "target_abilities.h"

namespace heron::textfile::test {
namespace {

using heron::test::read_bytes;
using heron::test::write_bytes;

#if defined(_WIN32)
HANDLE system_handle(platform::Handle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}
#endif

// Whether the system still knows the handle.
bool handle_is_open(platform::Handle handle) {
#if defined(_WIN32)
  DWORD flags = 0;
  return GetHandleInformation(system_handle(handle), &flags) != 0;
#else
  return fcntl(static_cast<int>(handle), F_GETFD) != -1;
#endif
}

// Whether the system itself refuses to open `name` for writing. heron's POSIX
// layer refuses read-only files for any user; on Windows the refusal is the
// system's, and Wine run as root does not make it.
bool system_refuses_writing(const std::string& name) {
#if defined(_WIN32)
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  CloseHandle(handle);
  return false;
#else
  (void)name;
  return true;
#endif
}

// A character device: on POSIX one whose every write fails (disk full), on
// Windows the null device, which takes every write.
#if defined(_WIN32)
constexpr const char* device_name = "NUL";
constexpr std::uint32_t device_write_result = 0;
#else
constexpr const char* device_name = "/dev/full";
constexpr std::uint32_t device_write_result = platform::error_disk_full;
#endif

// The process's standard output redirected into a pipe until restore().
class CapturedStdout {
 public:
  CapturedStdout() {
#if defined(_WIN32)
    EXPECT_TRUE(CreatePipe(&read_end_, &write_end_, nullptr, 0));
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    EXPECT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, write_end_));
#else
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end_ = fds[0];
    write_end_ = fds[1];
    saved_ = dup(STDOUT_FILENO);
    EXPECT_GE(dup2(write_end_, STDOUT_FILENO), 0);
#endif
  }

  // Whether the standard output handle is still open.
  bool still_open() const {
#if defined(_WIN32)
    DWORD flags = 0;
    return GetHandleInformation(write_end_, &flags) != 0;
#else
    return fcntl(STDOUT_FILENO, F_GETFD) != -1;
#endif
  }

  // Puts the old standard output back; what was written meanwhile.
  std::string restore() {
    std::string got;
    char buffer[64];
#if defined(_WIN32)
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(write_end_);
    for (DWORD n; ReadFile(read_end_, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
      got.append(buffer, n);
    }
    CloseHandle(read_end_);
#else
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(write_end_);
    for (ssize_t n; (n = read(read_end_, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    close(read_end_);
#endif
    return got;
  }

 private:
#if defined(_WIN32)
  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
  HANDLE saved_ = nullptr;
#else
  int read_end_ = -1;
  int write_end_ = -1;
  int saved_ = -1;
#endif
};

class Binding : public ChannelTest {};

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
  bind_name(channel, fits.c_str(), io_result);
  EXPECT_EQ(std::string(channel.file_name), fits);

  bind_name(channel, too_long.c_str(), io_result);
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
    // Of a run's record, only where its failures go is known before binding.
    channel->io_result = &io_result;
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

void PrintTo(const ClosedCase& c, std::ostream* out) {
  *out << "io_result " << c.expected;
}

class ClosedChannel : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedChannel, LeavesItsCode) {
  std::uint32_t io_result = 0;
  TextChannel channel;
  bind_name(channel, "never-opened.txt", io_result);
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
  TextChannel channel;
  bind_name(channel, path("missing.txt").c_str(), io_result);
  open_input(channel);
  EXPECT_EQ(io_result, platform::error_file_not_found);
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_FALSE(heron::test::exists(path("missing.txt")));

  bind_name(channel, path("no/such/dir.txt").c_str(), io_result);
  open_output(channel);
  EXPECT_EQ(io_result, platform::error_path_not_found);
  EXPECT_EQ(channel.state, ChannelMode::Closed);

  // Later failures replace the code: reading the closed channel, then the
  // line end whose flush fails last.
  EXPECT_EQ(next_char(channel), eof_signal);
  EXPECT_EQ(io_result, 104u);
  end_line(channel);
  EXPECT_EQ(io_result, 103u);
}

TEST_F(Opening, ReadOnlyFileIsRefusedAndKept) {
  write_bytes(path("ro.txt"), "keep", 0444);
  if (!system_refuses_writing(path("ro.txt"))) {
    GTEST_SKIP() << "this system lets a read-only file be written (Wine run as root)";
  }
  TextChannel channel;
  bind_name(channel, path("ro.txt").c_str(), io_result);
  open_output(channel);
  EXPECT_EQ(io_result, platform::error_access_denied);
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_EQ(read_bytes(path("ro.txt")), "keep");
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
  EXPECT_TRUE(handle_is_open(channel.os_handle));
  EXPECT_EQ(read_bytes(path("output.txt")), "");  // truncated, and stays empty
  // A second close has nothing left to write and closes the handle.
  close_channel(channel);
  EXPECT_EQ(channel.state, ChannelMode::Closed);
  EXPECT_FALSE(handle_is_open(channel.os_handle));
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
  bind_name(channel, device_name, io_result);
  open_output(channel);
  ASSERT_EQ(io_result, 0u);
  EXPECT_EQ(channel.flush_op, &os_write);
  record(channel);
  write_string(channel, "s=", 0);
  end_line(channel);  // the write reaches the device at once
  EXPECT_EQ(calls.writes, std::vector<std::uint32_t>{4});
  EXPECT_EQ(io_result, device_write_result);
  EXPECT_EQ(channel.cursor, 0u);
  io_result = 0;
  close_channel(channel);  // nothing waits, so the close succeeds
  EXPECT_EQ(io_result, 0u);
  EXPECT_EQ(calls.writes.size(), 1u);
}

TEST_F(Opening, EmptyNameIsTheStandardHandleAndIsNeverClosed) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "under Node standard output cannot be redirected within the process "
                  "(a descriptor put over it with dup2 captures nothing, and the output is "
                  "lost from then on)";
#endif
  CapturedStdout captured;
  TextChannel channel;
  bind_name(channel, "", io_result);
  open_output(channel);
  const platform::Handle handle = channel.os_handle;
  const platform::Handle standard = platform::get_std_handle(platform::StdHandle::output);
  write_string(channel, "hi", 0);
  end_line(channel);
  close_channel(channel);
  const bool still_open = captured.still_open();
  const std::string written = captured.restore();
  EXPECT_EQ(io_result, 0u);
  EXPECT_EQ(handle, standard);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(written, "hi\r\n");
}

// A channel's failures go to the result it was bound with: two runs' channels
// never see each other's.
TEST(IoResult, IsTheChannelsRun) {
  std::uint32_t mine = 0, other = 0;
  TextChannel failing, quiet;
  bind_name(failing, "x", other);
  bind_name(quiet, "y", mine);
  close_channel(failing);  // 103, to its own run only
  EXPECT_EQ(other, 103u);
  EXPECT_EQ(mine, 0u);
}

}  // namespace
}  // namespace heron::textfile::test
