#include <bit>
#include <cstring>

#include "realconv/realconv.h"
#include "textfile/channel_internal.h"

namespace heron::textfile {
namespace {
constexpr std::uint32_t max_token = 64;
constexpr std::int32_t blank_limit = 32;
constexpr std::uint8_t ctrl_z = 26;

// How many of the eight bytes of `word` (the first in its lowest byte) come
// before the first byte of 32 or less. Per byte, (b & 0x7F) + 0x5F reaches
// the top bit exactly when b & 0x7F is 33 or more, and a byte of 128 or more
// has it already; no sum carries into the next byte.
std::uint32_t bytes_above_blank(std::uint64_t word) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full, top = 0x8080808080808080ull;
  const std::uint64_t above = (((word & low7) + 0x5F5F5F5F5F5F5F5Full) | word) & top;
  const std::uint64_t blank = ~above & top;
  return blank == 0 ? 8 : static_cast<std::uint32_t>(std::countr_zero(blank)) / 8;
}

// A short decimal (a sign, at most 19 digits, a point, perhaps an exponent)
// starting at `p` and ended by a byte of 32 or less before `end`: integer
// digits, then a point and fraction digits, in two tight loops. False for
// any other bytes (with `out` then meaning nothing).
struct ShortDecimal {
  const std::uint8_t* end;  // the byte that ends it
  std::uint64_t digits;
  std::uint32_t places;
  bool negative;
  bool scaled;        // it has an exponent:
  std::int64_t scale; // the exponent less the places
};

// The exponent after the 'E' or 'e' at p[-1]: an optional sign and one to
// six digits, ended by a byte of 32 or less before `end`. (So a short token
// has at most 29 bytes, never as many as read_token cuts a token at.)
inline bool scan_exponent(const std::uint8_t* p, const std::uint8_t* const end, ShortDecimal& out) {
  constexpr std::ptrdiff_t most_digits = 6;
  const bool negative = p != end && *p == '-';
  p += p != end && (*p == '-' || *p == '+');
  const std::uint8_t* const first = p;
  const std::uint8_t* const stop = end - p > most_digits ? p + most_digits + 1 : end;
  std::int64_t exponent = 0;
  std::uint32_t digit;
  while (p != stop && (digit = *p - std::uint32_t{'0'}) < 10) {
    exponent = exponent * 10 + digit;
    ++p;
  }
  if (p == first || p - first > most_digits || p == end || *p > blank_limit) return false;
  out.end = p;
  out.scaled = true;
  out.scale = (negative ? -exponent : exponent) - out.places;
  return true;
}

inline bool scan_short_decimal(const std::uint8_t* p, const std::uint8_t* const end,
                               ShortDecimal& out) {
  out.negative = *p == '-';
  p += out.negative || *p == '+';
  const std::uint8_t* const first = p;
  // No more than 20 integer digits are looked at: a 20th already refuses
  // the token, and a long one goes to parse_decimal without being scanned
  // to its end. (Tokens with many fraction digits are rare enough.)
  constexpr std::ptrdiff_t looked_at = realconv::short_decimal_max_digits + 1;
  const std::uint8_t* const stop = end - p > looked_at ? p + looked_at : end;
  std::uint64_t digits = 0;  // wraps only past 19 digits, which are refused
  std::uint32_t digit;
  while (p != stop && (digit = *p - std::uint32_t{'0'}) < 10) {
    digits = digits * 10 + digit;
    ++p;
  }
  auto count = static_cast<std::uint32_t>(p - first);
  std::uint32_t places = 0;
  if (p != end && *p == '.') {
    const std::uint8_t* const fraction = ++p;
    while (p != end && (digit = *p - std::uint32_t{'0'}) < 10) {
      digits = digits * 10 + digit;
      ++p;
    }
    places = static_cast<std::uint32_t>(p - fraction);
    count += places;
  }
  out.end = p;
  out.digits = digits;
  out.places = places;
  out.scaled = false;
  if (p == end || count - 1 >= realconv::short_decimal_max_digits) return false;
  if (*p <= blank_limit) return true;
  return (*p | 0x20) == 'e' && scan_exponent(p + 1, end, out);
}

// Its value: the bits and flags parse_decimal gives its text.
inline Extended short_value(const ShortDecimal& token) {
  if (token.scaled) [[unlikely]]
    return realconv::short_decimal_scaled(token.digits, token.scale, token.negative);
  return realconv::short_decimal(token.digits, token.places, token.negative);
}

// The short decimal starting at data[at] (a byte above 32, before `fill`),
// converted in place with the cursor left on the byte that ends it; false,
// with nothing changed, for any other token.
inline bool convert_in_place(TextChannel& channel, std::uint32_t at, Extended& value) {
  ShortDecimal token;
  if (!scan_short_decimal(channel.data + at, channel.data + channel.fill, token)) return false;
  channel.cursor = static_cast<std::uint32_t>(token.end - channel.data);
  value = short_value(token);
  return true;
}

// The whole way, byte by byte where the buffer runs dry: any token, any
// refill, the end of the file and failures.
// `scanned`: read_real has found the token's first byte in the buffer and
// scanned it in place, in vain.
[[gnu::noinline]] Extended read_token(TextChannel& channel, bool scanned) {
  if (at_end_after_blanks(channel)) return Extended{};  // +0.0, io_result untouched

  // The blanks may have run into a refill (the first side of a run always
  // does): a short token now lying whole in the buffer converts in place, as
  // in read_real, with the same refill points as the byte path below.
  if (!scanned && channel.state == ChannelMode::Reading) {
    if (Extended value; convert_in_place(channel, channel.cursor, value)) return value;
    scanned = true;
  }

  // A longer token is cut after 64 bytes; the rest begins the next token.
  char token[max_token + 1];
  std::uint32_t length = 0;
  while (length < max_token) {
    // The bytes already in the buffer, copied without a call for each, eight
    // at a time while eight are there. A blank or Ctrl-Z (both 32 or less)
    // ends the token and stays unread.
    std::uint32_t cursor = channel.cursor;
    const std::uint32_t fill = channel.fill;
    const std::uint8_t* const data = channel.data;
    while (std::endian::native == std::endian::little && length + 8 <= max_token &&
           cursor + 8 <= fill) {
      std::uint64_t word;
      std::memcpy(&word, data + cursor, 8);
      std::memcpy(token + length, &word, 8);
      const std::uint32_t n = bytes_above_blank(word);
      length += n;
      cursor += n;
      if (n < 8) break;
    }
    while (length < max_token && cursor < fill && data[cursor] > blank_limit)
      token[length++] = static_cast<char>(data[cursor++]);
    channel.cursor = cursor;
    if (length == max_token || cursor < fill) break;
    // The buffer ran dry inside the token: the next byte the full way
    // (a refill, the end of the file, or a failure).
    // That scan did not see the token's end: the copy is scanned below.
    scanned = false;
    const std::int32_t c = next_char(channel);
    if (c == eof_signal) break;
    if (c <= blank_limit) {
      detail::put_back(channel);
      break;
    }
    token[length++] = static_cast<char>(c);
  }
  token[length] = '\0';

  // The same conversion as in place, unless the scan in place saw the whole
  // token (its verdict stands: the copy ends in a NUL where the buffer has
  // its end byte, both 32 or less; a token cut at 64 bytes is never short).
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(token);
  ShortDecimal short_token;
  if (!scanned && length != 0 && scan_short_decimal(bytes, bytes + length + 1, short_token))
    return short_value(short_token);
  const realconv::ParseResult parsed = realconv::parse_decimal(token);
  if (parsed.code != 0) *channel.io_result = result_bad_number;
  return parsed.value;
}
}  // namespace

// Most tokens are a short decimal (a sign, at most 19 digits, a point, an
// exponent of at most six digits) lying in the buffer together with the
// blanks before it and the byte that ends it. Those are scanned and
// converted in place; the cursor ends on that byte as read_token would
// leave it. Anything else goes to read_token
// from the start, which skips the same blanks again.
Extended read_real(TextChannel& channel) {
  if (channel.state == ChannelMode::Reading) [[likely]] {
    const std::uint8_t* const data = channel.data;
    const std::uint32_t fill = channel.fill;
    std::uint32_t at = channel.cursor;
    while (at < fill && data[at] <= blank_limit && data[at] != ctrl_z) ++at;
    if (at < fill && data[at] > blank_limit) {
      if (Extended value; convert_in_place(channel, at, value)) return value;
      return read_token(channel, true);
    }
  }
  return read_token(channel, false);
}

}  // namespace heron::textfile
