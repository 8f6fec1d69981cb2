// Character input: next_char and the scans built on it.
#include "textfile/channel_internal.h"

namespace heron::textfile {
namespace {
constexpr std::uint8_t ctrl_z = 26;
constexpr std::int32_t line_feed = 10;
constexpr std::int32_t blank_limit = 32;  // bytes up to this value separate tokens
}  // namespace

std::int32_t next_char(TextChannel& channel) {
  if (channel.state != ChannelMode::Reading) {
    *channel.io_result = result_not_reading;
    return eof_signal;
  }
  if (channel.cursor >= channel.fill) {
    const std::uint32_t result = channel.transfer_op(channel);
    if (result != 0) {
      // Nothing else changes: the next call asks the system again.
      *channel.io_result = result;
      return eof_signal;
    }
    if (channel.fill == 0) {
      // End of file. A Ctrl-Z is planted so that the end is final: later
      // calls stop at it without another read.
      channel.data[channel.cursor] = ctrl_z;
      channel.fill = 1;
      return eof_signal;
    }
  }
  const std::uint8_t c = channel.data[channel.cursor];
  if (c == ctrl_z) return eof_signal;  // the cursor stays on it
  ++channel.cursor;
  return c;
}

bool at_end_after_blanks(TextChannel& channel) {
  for (;;) {
    // The bytes already in the buffer, without a call for each: what
    // next_char would do with them, inline.
    if (channel.state == ChannelMode::Reading) {
      for (; channel.cursor < channel.fill; ++channel.cursor) {
        const std::uint8_t c = channel.data[channel.cursor];
        if (c > blank_limit) return false;
        if (c == ctrl_z) return true;  // the cursor stays on it
      }
    }
    // An empty buffer (next_char refills it, or meets the end or a failure),
    // or a channel not open for reading.
    const std::int32_t c = next_char(channel);
    if (c == eof_signal) return true;
    if (c > blank_limit) {
      detail::put_back(channel);
      return false;
    }
  }
}

void skip_line(TextChannel& channel) {
  for (;;) {
    const std::int32_t c = next_char(channel);
    if (c == eof_signal || c == line_feed) return;
  }
}

}  // namespace heron::textfile
