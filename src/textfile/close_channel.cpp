/*
 * Ends and flushes channels through their slots: a close writes out an output channel's waiting
 * bytes before closing, and either call gives result_not_open to a channel neither Reading nor
 * Writing.
 */
#include "textfile/channel_internal.h"

namespace heron::textfile {

void close_channel(TextChannel& channel) {
  const bool output = channel.state == ChannelMode::Writing;
  if (!output && channel.state != ChannelMode::Reading) {
    *channel.io_result = result_not_open;
    return;
  }
  std::uint32_t result = output ? channel.transfer_op(channel) : 0;
  // A failed write-out keeps the handle open and the channel Writing.
  if (result == 0) result = channel.close_op(channel);
  detail::store_result(channel, result);
}

void flush_channel(TextChannel& channel) {
  // Flushing an input channel does nothing and sets no result.
  if (channel.state == ChannelMode::Reading) return;
  if (channel.state == ChannelMode::Writing) {
    detail::store_result(channel, channel.flush_op(channel));
  } else {
    *channel.io_result = result_not_open;
  }
}

}  // namespace heron::textfile
