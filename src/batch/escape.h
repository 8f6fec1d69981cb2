// Bytes as heron-batch shows them, in the report, --check, --expect, the
// trace and its messages: the library's one table (heron/escape.h), so that a
// file or folder name (any byte but NUL) or an input can neither split a
// line, nor forge one, nor send a terminal a control sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace heron::batch {

// `name`, escaped, appended to `text`.
void append_escaped_name(std::string& text, std::string_view name);

// `bytes` escaped between double quotes, appended to `text`.
void append_quoted(std::string& text, std::string_view bytes);

// A case's input as --expect and --trace show it: quoted, at most
// shown_input bytes between the quotes (then `"..`). Writes at most
// shown_input_room bytes to `out` (no NUL) and returns the count.
inline constexpr std::size_t shown_input = 60;
inline constexpr std::size_t shown_input_room = shown_input + 4;
std::size_t put_shown_input(std::string_view input, char* out);

}  // namespace heron::batch
