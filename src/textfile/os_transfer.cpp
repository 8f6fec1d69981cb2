// The slot operations that move bytes between the buffer and the system.
#include "platform/platform.h"
#include "platform/platform_errors.h"
#include "textfile/channel_internal.h"

namespace heron::textfile {

std::uint32_t os_read(TextChannel& channel) {
  channel.cursor = 0;
  channel.fill = 0;
  std::uint32_t done = 0;
  if (!platform::read_file(channel.os_handle, channel.data, channel.capacity, &done)) {
    // A pipe whose writer has gone is at its end, not in error.
    const std::uint32_t code = platform::last_error();
    return code == platform::error_broken_pipe ? 0 : code;
  }
  channel.fill = done;
  return 0;
}

std::uint32_t os_write(TextChannel& channel) {
  if (channel.cursor == 0) return 0;
  std::uint32_t done = 0;
  const bool written = platform::write_file(channel.os_handle, channel.data, channel.cursor, &done);
  // The bytes are given up whether or not they arrived; `done` is not compared.
  channel.cursor = 0;
  return written ? 0 : platform::last_error();
}

std::uint32_t os_close(TextChannel& channel) {
  channel.state = ChannelMode::Closed;
  return platform::close_handle(channel.os_handle) ? 0 : platform::last_error();
}

std::uint32_t no_op(TextChannel&) { return 0; }

}  // namespace heron::textfile
