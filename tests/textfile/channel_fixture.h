// A scratch directory, io_result reset, and slots that record every call
// that reaches the system, so a test can see each ReadFile and WriteFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "scratch_dir.h"
#include "textfile/textfile.h"

namespace heron::textfile::test {

// What reached the system through the recorded slots.
struct SystemCalls {
  std::uint32_t reads = 0;
  std::vector<std::uint32_t> writes;  // the byte count of each WriteFile
};
inline SystemCalls calls;

inline std::uint32_t recording_read(TextChannel& channel) {
  ++calls.reads;
  return os_read(channel);
}

inline std::uint32_t recording_write(TextChannel& channel) {
  if (channel.cursor != 0) calls.writes.push_back(channel.cursor);  // os_write calls only then
  return os_write(channel);
}

// Wraps the slots that os_open filled.
inline void record(TextChannel& channel) {
  if (channel.transfer_op == os_read) channel.transfer_op = recording_read;
  if (channel.transfer_op == os_write) channel.transfer_op = recording_write;
  if (channel.flush_op == os_write) channel.flush_op = recording_write;
}

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    io_result = 0;
    calls = SystemCalls{};
  }
  void TearDown() override { platform::clear_injected_failures(); }

  std::string path(const std::string& name) const { return dir.file(name); }

  // The channels' I/O result, which every channel a test binds shares.
  std::uint32_t io_result = 0;

  // Binds and opens `channel` for reading a file holding `bytes`, recorded.
  void open_with(TextChannel& channel, const std::string& bytes) {
    heron::test::write_bytes(path("input.txt"), bytes);
    bind_name(channel, path("input.txt").c_str(), io_result);
    open_input(channel);
    ASSERT_EQ(io_result, 0u);
    record(channel);
  }

  // Binds and opens `channel` for writing `name` in the scratch directory.
  void create(TextChannel& channel, const std::string& name = "output.txt") {
    bind_name(channel, path(name).c_str(), io_result);
    open_output(channel);
    ASSERT_EQ(io_result, 0u);
    record(channel);
  }

  heron::test::ScratchDir dir;
};

}  // namespace heron::textfile::test
