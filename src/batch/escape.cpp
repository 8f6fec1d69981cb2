#include "batch/escape.h"

#include <cstdio>
#include <cstring>

namespace heron::batch {

void append_escaped_name(std::string& text, std::string_view name) {
  for (const char byte : name) {
    switch (byte) {
      case '\t':
        text += "\\t";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\\':
        text += "\\\\";
        break;
      default: {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7f) {
          // Any other control byte, an escape sequence's first among them,
          // would reach a terminal raw.
          constexpr char digits[] = "0123456789abcdef";
          text += "\\x";
          text += digits[code >> 4];
          text += digits[code & 0xf];
        } else {
          text += byte;
        }
      }
    }
  }
}

std::size_t put_shown_input(std::string_view input, char* out) {
  std::size_t n = 0;
  out[n++] = '"';
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (i == shown_input) {
      std::memcpy(out + n, "\"..", 3);
      return n + 3;
    }
    const auto b = static_cast<unsigned char>(input[i]);
    if (b == '"' || b == '\\') {
      out[n++] = '\\';
      out[n++] = static_cast<char>(b);
    } else if (b < 32 || b > 126) {
      n += static_cast<std::size_t>(std::snprintf(out + n, 5, "\\x%02X", b));
    } else {
      out[n++] = static_cast<char>(b);
    }
  }
  out[n++] = '"';
  return n;
}

}  // namespace heron::batch
