#include "run/standard_channels.h"

#include "textfile/textfile.h"

namespace heron::run {
namespace {

textfile::TextChannel standard_input;
textfile::TextChannel standard_output;
textfile::TextChannel standard_error;

textfile::TextChannel* const standard_channels[] = {&standard_input, &standard_output,
                                                     &standard_error};

}  // namespace

void set_standard_channels_closed() {
  // Bound to the empty name: an open would take the process's own handle.
  for (textfile::TextChannel* channel : standard_channels) textfile::bind_name(*channel, "");
}

void close_standard_channels() {
  // Only an open channel is closed, so this writes nothing and leaves
  // io_result alone (async-signal-safe: no call is made at all).
  for (textfile::TextChannel* channel : standard_channels) {
    if (channel->state == textfile::ChannelMode::Reading ||
        channel->state == textfile::ChannelMode::Writing) {
      textfile::close_channel(*channel);
    }
  }
}

}  // namespace heron::run
