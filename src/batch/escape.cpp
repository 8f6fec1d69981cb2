#include "batch/escape.h"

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

}  // namespace heron::batch
