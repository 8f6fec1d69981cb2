#include "realconv/realconv.h"
#include "textfile/channel_internal.h"

namespace heron::textfile {
namespace {
constexpr std::uint32_t max_token = 64;
constexpr std::int32_t blank_limit = 32;
}  // namespace

Extended read_real(TextChannel& channel) {
  if (at_end_after_blanks(channel)) return Extended{};  // +0.0, io_result untouched

  // A longer token is cut after 64 bytes; the rest begins the next token.
  char token[max_token + 1];
  std::uint32_t length = 0;
  while (length < max_token) {
    // The bytes already in the buffer, copied without a call for each. A
    // blank or Ctrl-Z (both 32 or less) ends the token and stays unread.
    std::uint32_t cursor = channel.cursor;
    const std::uint32_t fill = channel.fill;
    const std::uint8_t* const data = channel.data;
    while (length < max_token && cursor < fill && data[cursor] > blank_limit)
      token[length++] = static_cast<char>(data[cursor++]);
    channel.cursor = cursor;
    if (length == max_token || cursor < fill) break;
    // The buffer ran dry inside the token: the next byte the full way
    // (a refill, the end of the file, or a failure).
    const std::int32_t c = next_char(channel);
    if (c == eof_signal) break;
    if (c <= blank_limit) {
      detail::put_back(channel);
      break;
    }
    token[length++] = static_cast<char>(c);
  }
  token[length] = '\0';

  const realconv::ParseResult parsed = realconv::parse_decimal(token);
  if (parsed.code != 0) io_result = result_bad_number;
  return parsed.value;
}

}  // namespace heron::textfile
