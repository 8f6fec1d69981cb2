// The three standard channels of the run. heron never opens them: start-up
// sets them to Closed and the end of the run closes whatever is open (nothing).
#pragma once

namespace heron::run {

void set_standard_channels_closed();
void close_standard_channels();

}  // namespace heron::run
