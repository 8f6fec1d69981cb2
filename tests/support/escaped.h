// Bytes as a readable quoted text for test names and messages: printable
// ASCII as itself, the rest as \r \n \t or \xHH; beyond `shown` bytes only
// the length follows, so that a listing of tests stays one short line each.
// (The test framework's own printer adds a second line for text that is
// valid UTF-8, which test listings cannot carry.)
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace heron::test {

inline std::string escaped(std::string_view bytes, std::size_t shown = 32) {
  std::string text = "\"";
  for (const char c : bytes.substr(0, shown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte >= 32 && byte < 127) {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  text += '"';
  if (bytes.size() > shown) text += "... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

}  // namespace heron::test
