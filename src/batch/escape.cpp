/*
 * Thin wrappers around the library's escape and quote routines, turning their bounded output into
 * appends to a std::string.
 */
#include "batch/escape.h"

#include <heron/escape.h>

namespace heron::batch {
namespace {

void append(std::string& text, std::string_view bytes, bool quoted) {
  char piece[1024];
  while (!bytes.empty()) {
    // Escapes through a 1024-byte piece, appending e.written bytes and dropping e.taken input
    // bytes each time round.
    const Escaped e = escape(bytes, piece, sizeof piece, quoted);
    text.append(piece, e.written);
    bytes.remove_prefix(e.taken);
  }
}

}  // namespace

void append_escaped_name(std::string& text, std::string_view name) {
  append(text, name, false);
}

void append_quoted(std::string& text, std::string_view bytes) {
  text += '"';
  append(text, bytes, true);
  text += '"';
}

std::size_t put_shown_input(std::string_view input, char* out) {
  return quote(input, out, shown_input);
}

}  // namespace heron::batch
