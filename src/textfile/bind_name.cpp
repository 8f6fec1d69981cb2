#include <cstring>

#include "textfile/textfile.h"

namespace heron::textfile {

void bind_name(TextChannel& channel, const char* name) {
  // Every field but the buffer's bytes starts from zero; of the name field,
  // only the name and its NUL are written: nothing reads past the NUL (the
  // open stops there), and clearing all 260 bytes cost more than the rest of
  // binding a channel.
  channel.os_handle = 0;
  channel.cursor = 0;
  channel.fill = 0;
  channel.transfer_op = nullptr;
  channel.flush_op = nullptr;
  channel.close_op = nullptr;

  channel.data = channel.storage;
  channel.state = ChannelMode::Closed;
  channel.capacity = buffer_size;
  channel.open_op = os_open;

  // At most name_size bytes are copied; a name that leaves no room for the
  // NUL stays unterminated so that the open refuses it (see file_name).
  const std::size_t length = name != nullptr ? strnlen(name, name_size) : 0;
  std::memcpy(channel.file_name, name != nullptr ? name : "", length);
  if (length < name_size) channel.file_name[length] = '\0';
}

}  // namespace heron::textfile
