// Bytes written for people: file names in messages and reports, a case's input
// in --expect, --check and the trace, the Python module's reprs and the page.
// One table, so that every front-end shows the same bytes the same way:
//
//   what                                             written as
//   backslash                                        \\          (always)
//   double quote                                     \"          (in quoted text only)
//   tab, line feed, carriage return                  \t \n \r
//   any other byte 0x00-0x1F, and 0x7F               \xHH        (two digits, always two)
//   a byte that is not part of well-formed UTF-8     \xHH
//   C1 controls, U+0080-U+009F                       \u{HHHH}    (braces: its end is marked)
//   invisible format characters (the bidirectional   \u{HHHH}
//     marks, embeddings, overrides and isolates,
//     zero-width characters, soft hyphen, byte order
//     mark, line and paragraph separators, tags)
//   anything else (printable ASCII, other UTF-8)     as it is
//
// Hex digits are upper case. Read back, the text is unambiguous: \xHH always
// has exactly two digits and \u{...} ends at its brace, so a reader can always
// tell where an escape ends, and the only backslashes are escapes. Nothing
// that reaches a terminal raw can move its cursor, change its colours, split
// a line or reorder what follows it.
#pragma once

#include <cstddef>
#include <string_view>

namespace heron {

struct Escaped {
  std::size_t written = 0;  // bytes written to out
  std::size_t taken = 0;    // bytes of the input they stand for (all of it unless room ran out)
};

// Escapes `bytes` into `out` by the table, writing at most `room` bytes and
// never part of an escape or of a character: `taken` tells how far it got.
// With `quoted`, '"' is escaped too (for text between double quotes).
Escaped escape(std::string_view bytes, char* out, std::size_t room, bool quoted = false) noexcept;

// `bytes` escaped between double quotes, at most `room` bytes between them:
// when not all of it fits, it is cut after a whole character or escape and
// ".." follows the closing quote. Writes at most `room` + 4 bytes and returns
// the count.
std::size_t quote(std::string_view bytes, char* out, std::size_t room) noexcept;

// The most bytes one input byte becomes ("\x01"): `room` = escape_growth *
// size always holds the whole text (quote adds 2 for the quotes).
inline constexpr std::size_t escape_growth = 4;

}  // namespace heron
