#include <cstring>

#include "textfile/textfile.h"

namespace heron::textfile {

void bind_name(TextChannel& channel, const char* name) {
  // Every field but the buffer's bytes starts from zero.
  channel.os_handle = 0;
  channel.cursor = 0;
  channel.fill = 0;
  channel.transfer_op = nullptr;
  channel.flush_op = nullptr;
  channel.close_op = nullptr;
  std::memset(channel.file_name, 0, sizeof channel.file_name);

  channel.data = channel.storage;
  channel.state = ChannelMode::Closed;
  channel.capacity = buffer_size;
  channel.open_op = os_open;

  // At most name_size bytes are copied; a name that leaves no room for the
  // NUL stays unterminated so that the open refuses it (see file_name).
  if (name != nullptr) std::memcpy(channel.file_name, name, strnlen(name, name_size));
}

}  // namespace heron::textfile
