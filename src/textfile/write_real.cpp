/*
 * Renders an extended value as text through realconv, then writes that text right-aligned in
 * `width` on the channel.
 */
#include "realconv/realconv.h"
#include "textfile/channel_internal.h"

namespace heron::textfile {

void write_real(TextChannel& channel, Extended value, std::int32_t width, std::int32_t decimals) {
  char text[realconv::max_text + 1];
  const std::uint32_t length = realconv::render_real(value, width, decimals, text);
  write_string(channel, std::string_view(text, length), width);
}

}  // namespace heron::textfile
