// The escaper's table, row by row, and the two properties it promises: the
// text reads back to the bytes (checked by decoding random bytes' escapes),
// and nothing invisible or controlling is left raw.
#include <gtest/gtest.h>
#include <heron/escape.h>

#include <random>
#include <string>

namespace {

std::string escaped(std::string_view bytes, bool quoted = false) {
  std::string out(bytes.size() * heron::escape_growth, '\0');
  const heron::Escaped e = heron::escape(bytes, out.data(), out.size(), quoted);
  EXPECT_EQ(e.taken, bytes.size());
  out.resize(e.written);
  return out;
}

TEST(Escape, Table) {
  struct Row {
    std::string bytes;
    const char* shown;
  };
  const Row rows[] = {
      {"3 4 5", "3 4 5"},
      {"a\\b", "a\\\\b"},
      {"\"", "\""},  // quotes only in quoted text
      {"\t\n\r", "\\t\\n\\r"},
      {std::string("\0\x01\x1B\x1F\x7F", 5), "\\x00\\x01\\x1B\\x1F\\x7F"},
      {"\x80" "A", "\\x80A"},              // a lone continuation byte
      {"\xFF\xFE", "\\xFF\\xFE"},          // never in UTF-8
      {"\xC0\xAF", "\\xC0\\xAF"},          // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xE2\x82", "\\xE2\\x82"},          // cut short
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC2\x85\xC2\x9B", "\\u{0085}\\u{009B}"},             // C1: NEL, CSI
      {"\xE2\x80\xAE" "abc", "\\u{202E}abc"},                 // right-to-left override
      {"\xE2\x81\xA6\xE2\x81\xA9", "\\u{2066}\\u{2069}"},     // isolates
      {"\xE2\x80\x8B\xE2\x80\x8F\xE2\x80\xA8", "\\u{200B}\\u{200F}\\u{2028}"},
      {"\xC2\xAD\xEF\xBB\xBF\xD8\x9C", "\\u{00AD}\\u{FEFF}\\u{061C}"},
      {"\xF3\xA0\x80\x81", "\\u{E0001}"},                     // a tag
  };
  for (const Row& row : rows) EXPECT_EQ(escaped(row.bytes), row.shown) << row.shown;
  EXPECT_EQ(escaped("say \"hi\"", true), "say \\\"hi\\\"");
}

// Reads an escaped text back; false when it is not one the table writes.
bool unescape(std::string_view text, std::string& bytes) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    const char c = text[i];
    if (c == '\\' || c == '"') bytes += c;
    else if (c == 't') bytes += '\t';
    else if (c == 'n') bytes += '\n';
    else if (c == 'r') bytes += '\r';
    else if (c == 'x') {
      if (i + 2 >= text.size()) return false;
      const int high = hex(text[i + 1]), low = hex(text[i + 2]);
      if (high < 0 || low < 0) return false;
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == 'u') {
      const std::size_t end = text.find('}', i);
      if (end == std::string_view::npos || text[i + 1] != '{') return false;
      unsigned code = 0;
      for (std::size_t j = i + 2; j < end; ++j) code = code * 16 + static_cast<unsigned>(hex(text[j]));
      if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
      } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      } else {
        bytes += static_cast<char>(0xF0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      }
      bytes += static_cast<char>(0x80 | (code & 0x3F));
      i = end;
    } else {
      return false;
    }
  }
  return true;
}

// Random bytes, weighted towards UTF-8 lead and continuation bytes and the
// characters the table escapes, read back exactly; the raw output holds no
// control byte and no C1 or format character's encoding.
TEST(Escape, ReadsBackAndLeavesNothingInvisible) {
  std::mt19937_64 rng(3);
  const std::string pieces[] = {"\xE2\x80\xAE", "\xC2\x85", "\xE2\x81\xA6", "\xEF\xBB\xBF",
                                "\xC3\xA9",     "\xF0\x9F\x98\x80", "\\x41", "\\", "\"", "}"};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int size = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int i = 0; i < size; ++i) {
      const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
      if (kind == 0) bytes += pieces[std::uniform_int_distribution<int>(0, 9)(rng)];
      else if (kind == 1) bytes += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng));
      else bytes += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    for (const bool quoted : {false, true}) {
      const std::string text = escaped(bytes, quoted);
      std::string back;
      ASSERT_TRUE(unescape(text, back)) << text;
      ASSERT_EQ(back, bytes) << text;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        ASSERT_TRUE(b >= 0x20 && b != 0x7F) << text;
        if (quoted) {
          ASSERT_NE(text[i], '"') << text;  // only ever after a backslash
        }
        if (text[i] == '\\') ++i;
      }
      for (const char* hidden : {"\xC2\x85", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xEF\xBB\xBF"}) {
        ASSERT_EQ(text.find(hidden), std::string::npos) << text;
      }
    }
  }
}

// Cut to a room: never half an escape or a character, and quote marks a cut.
TEST(Escape, RoomCutsAtWholePieces) {
  char out[16];
  heron::Escaped e = heron::escape("ab\x01" "c", out, 5);
  EXPECT_EQ(std::string(out, e.written), "ab");
  EXPECT_EQ(e.taken, 2u);
  e = heron::escape("\xC3\xA9\xC3\xA9", out, 3);
  EXPECT_EQ(std::string(out, e.written), "\xC3\xA9");
  EXPECT_EQ(e.taken, 2u);

  EXPECT_EQ(std::string(out, heron::quote("3 4 5", out, 5)), "\"3 4 5\"");
  EXPECT_EQ(std::string(out, heron::quote("3 4 55", out, 5)), "\"3 4 5\"..");
  EXPECT_EQ(std::string(out, heron::quote("\xFF\xFF\xFF", out, 7)), "\"\\xFF\"..");
  EXPECT_EQ(std::string(out, heron::quote("\"", out, 1)), "\"\"..");
  EXPECT_EQ(std::string(out, heron::quote("", out, 0)), "\"\"");
}

}  // namespace
