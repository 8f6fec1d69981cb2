#include "textfile/channel_internal.h"

namespace heron::textfile {

void write_string(TextChannel& channel, std::string_view text, std::int32_t width) {
  // In 64 bits: a very negative width minus the length must not wrap.
  const std::int64_t padding = static_cast<std::int64_t>(width) - static_cast<std::int64_t>(text.size());
  if (padding > 0) put_spaces(channel, static_cast<std::int32_t>(padding));
  // The text goes out even when the spaces failed.
  put_chars(channel, text.data(), static_cast<std::uint32_t>(text.size()));
}

void end_line(TextChannel& channel) {
  put_chars(channel, "\r\n", 2);
  flush_channel(channel);  // even when the line break failed
}

}  // namespace heron::textfile
