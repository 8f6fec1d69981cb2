// Small helpers shared by the channel operations.
#pragma once

#include "textfile/textfile.h"

namespace heron::textfile::detail {

// Stores a failure; a 0 result leaves the I/O result as it was.
inline void store_result(TextChannel& channel, std::uint32_t code) {
  if (code != 0) *channel.io_result = code;
}

// Puts back the byte next_char just delivered.
inline void put_back(TextChannel& channel) { --channel.cursor; }

}  // namespace heron::textfile::detail
