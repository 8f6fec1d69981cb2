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
      default:
        text += byte;
    }
  }
}

}  // namespace heron::batch
