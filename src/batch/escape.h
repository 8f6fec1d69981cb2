// Names as heron-batch writes them, in the report and in its messages alike:
// a file or folder name may hold any byte but NUL, so its tabs, line breaks
// and backslashes are written as \t, \n, \r and \\, and every other control
// byte (below 0x20, and 0x7f) as \x and two hex digits (ESC: \x1b): a name can
// neither split a line, nor forge one, nor send a terminal a control sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace heron::batch {

// `name`, escaped as above, appended to `text`.
void append_escaped_name(std::string& text, std::string_view name);

// A case's input as --expect and --trace show it: in double quotes, printable
// ASCII as it is, '"' and '\\' after a backslash, other bytes as \x and two hex
// digits, cut after its first `shown_input` bytes (then `"..`). Writes at most
// shown_input_room bytes to `out` (no NUL) and returns the count.
inline constexpr std::size_t shown_input = 60;
inline constexpr std::size_t shown_input_room = shown_input * 4 + 5;
std::size_t put_shown_input(std::string_view input, char* out);

}  // namespace heron::batch
