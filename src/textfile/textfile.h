// Text channels: one text file bound to a name, read or written through a
// 128-byte buffer. No operation ends the run: a failure stores its code in
// io_result and the operation carries on as documented; the program checks
// io_result once after each statement.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "x87/x87.h"

namespace heron::textfile {

// (to be completed: TextChannel, ChannelMode, operation slots, io_result ...)

}  // namespace heron::textfile
