#include "textfile/channel_internal.h"

namespace heron::textfile {
namespace {

bool is_bound(ChannelMode mode) {
  return mode == ChannelMode::Closed || mode == ChannelMode::Reading ||
         mode == ChannelMode::Writing;
}

void open_channel(TextChannel& channel, ChannelMode target) {
  if (!is_bound(channel.state)) {
    *channel.io_result = result_not_bound;
    return;
  }
  // A failure of this close is stored, and the opening goes on regardless.
  if (channel.state != ChannelMode::Closed) close_channel(channel);
  channel.state = target;
  detail::store_result(channel, channel.open_op(channel));
}

}  // namespace

void open_input(TextChannel& channel) { open_channel(channel, ChannelMode::Reading); }

void open_output(TextChannel& channel) { open_channel(channel, ChannelMode::Writing); }

}  // namespace heron::textfile
