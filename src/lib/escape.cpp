// The escaper (heron/escape.h): its table is documented there.
#include <heron/escape.h>

#include <cstdint>
#include <cstring>

namespace heron {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` (2 to 4), its code
// point in `code`; 0 when the bytes there are not one.
std::size_t decode(const unsigned char* at, std::size_t left, std::uint32_t& code) {
  const unsigned char lead = at[0];
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range, narrowed where overlong or
  unsigned char high = 0xBF; // surrogate or past U+10FFFF forms would start
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || at[1] < low || at[1] > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(at[i])) return 0;
    code = (code << 6) | (at[i] & 0x3F);
  }
  return length;
}

// Characters that show nothing yet act on the text around them: C1 controls,
// and the format characters (bidirectional marks, embeddings, overrides and
// isolates, zero-width and invisible operators, soft hyphen, byte order mark,
// annotation marks, tags), with the line and paragraph separators.
bool invisible(std::uint32_t c) {
  struct Range {
    std::uint32_t first, last;
  };
  static constexpr Range ranges[] = {
      {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},
      {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const Range& r : ranges) {
    if (c < r.first) return false;
    if (c <= r.last) return true;
  }
  return false;
}

// One piece of the escaped text: what `at` becomes, and how many bytes it takes.
struct Piece {
  char text[12];
  std::size_t size = 0;
  std::size_t taken = 1;
};

Piece piece_at(const unsigned char* at, std::size_t left, bool quoted) {
  Piece p;
  const unsigned char b = at[0];
  auto put2 = [&p](char second) {
    p.text[0] = '\\';
    p.text[1] = second;
    p.size = 2;
  };
  if (b == '\\') {
    put2('\\');
  } else if (b == '"' && quoted) {
    put2('"');
  } else if (b == '\t') {
    put2('t');
  } else if (b == '\n') {
    put2('n');
  } else if (b == '\r') {
    put2('r');
  } else if (b >= 0x20 && b < 0x7F) {
    p.text[0] = static_cast<char>(b);
    p.size = 1;
  } else {
    std::uint32_t code = 0;
    const std::size_t length = b >= 0x80 ? decode(at, left, code) : 0;
    if (length == 0) {
      std::memcpy(p.text, "\\x", 2);
      p.text[2] = hex_digits[b >> 4];
      p.text[3] = hex_digits[b & 0xF];
      p.size = 4;
    } else if (invisible(code)) {
      std::memcpy(p.text, "\\u{", 3);
      p.size = 3;
      int shift = code > 0xFFFF ? 16 : 12;
      for (; shift >= 0; shift -= 4) p.text[p.size++] = hex_digits[(code >> shift) & 0xF];
      p.text[p.size++] = '}';
      p.taken = length;
    } else {
      std::memcpy(p.text, at, length);
      p.size = p.taken = length;
    }
  }
  return p;
}

}  // namespace

Escaped escape(std::string_view bytes, char* out, std::size_t room, bool quoted) noexcept {
  Escaped done;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  while (done.taken < bytes.size()) {
    const Piece p = piece_at(data + done.taken, bytes.size() - done.taken, quoted);
    if (room - done.written < p.size) break;
    std::memcpy(out + done.written, p.text, p.size);
    done.written += p.size;
    done.taken += p.taken;
  }
  return done;
}

std::size_t quote(std::string_view bytes, char* out, std::size_t room) noexcept {
  out[0] = '"';
  const Escaped e = escape(bytes, out + 1, room, true);
  const bool cut = e.taken < bytes.size();
  std::memcpy(out + 1 + e.written, "\"..", cut ? 3 : 1);
  return e.written + (cut ? 4 : 2);
}

}  // namespace heron
