#include "platform/platform.h"
#include "textfile/channel_internal.h"

namespace heron::textfile {

std::uint32_t os_open(TextChannel& channel) { return os_open_in(channel, nullptr); }

std::uint32_t os_open_in(TextChannel& channel, const platform::Folder* folder) {
  channel.cursor = 0;
  channel.fill = 0;
  const bool reading = channel.state == ChannelMode::Reading;
  channel.transfer_op = reading ? os_read : os_write;
  channel.close_op = os_close;
  channel.flush_op = no_op;

  if (channel.file_name[0] == '\0') {
    // The empty name stands for the process's standard handle, never closed.
    channel.os_handle = platform::get_std_handle(reading ? platform::StdHandle::input
                                                         : platform::StdHandle::output);
    channel.capacity = buffer_size;
    channel.data = channel.storage;
    channel.close_op = no_op;
  } else {
    const platform::Handle handle = platform::create_file(
        channel.file_name, reading ? platform::Access::read : platform::Access::write,
        reading ? platform::Disposition::open_existing : platform::Disposition::create_always,
        folder);
    if (handle == platform::invalid_handle) {
      channel.state = ChannelMode::Closed;
      return platform::last_error();
    }
    channel.os_handle = handle;
  }
  // An input file is never tested for its type.
  if (reading) return 0;

  switch (platform::get_file_type(channel.os_handle)) {
    case platform::FileType::unknown:
      // The file stays created or truncated.
      platform::close_handle(channel.os_handle);
      channel.state = ChannelMode::Closed;
      return result_not_writing;
    case platform::FileType::character:
      // A console shows each line as it ends.
      channel.flush_op = os_write;
      return 0;
    default:
      return 0;
  }
}

}  // namespace heron::textfile
