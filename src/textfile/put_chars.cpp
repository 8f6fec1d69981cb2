// Buffered output: bytes go to the system each time the buffer fills.
#include <cstring>

#include "textfile/channel_internal.h"

namespace heron::textfile {

void detail::put_chars_through(TextChannel& channel, const void* bytes, std::uint32_t count) {
  if (channel.state != ChannelMode::Writing) {
    *channel.io_result = result_not_writing;
    return;
  }
  const auto* next = static_cast<const std::uint8_t*>(bytes);
  for (;;) {
    const std::uint32_t room = channel.capacity - channel.cursor;
    if (count < room) {
      if (count != 0) std::memcpy(channel.data + channel.cursor, next, count);
      channel.cursor += count;
      return;
    }
    // A buffer that becomes exactly full is written out at once.
    std::memcpy(channel.data + channel.cursor, next, room);
    channel.cursor = channel.capacity;
    const std::uint32_t result = channel.transfer_op(channel);
    if (result != 0) {
      // The rest is dropped, as are the bytes of the failed write.
      *channel.io_result = result;
      return;
    }
    next += room;
    count -= room;
  }
}

void put_spaces(TextChannel& channel, std::int32_t count) {
  while (count > static_cast<std::int32_t>(space_block_size)) {
    put_chars(channel, space_block, space_block_size);
    count -= static_cast<std::int32_t>(space_block_size);
    // Any pending failure stops the padding, even one from before this call.
    if (*channel.io_result != 0) return;
  }
  if (count > 0) put_chars(channel, space_block, static_cast<std::uint32_t>(count));
}

}  // namespace heron::textfile
