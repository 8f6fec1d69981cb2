// Names as heron-batch writes them, in the report and in its messages alike:
// a file or folder name may hold any byte but NUL, so its tabs, line breaks
// and backslashes are written as \t, \n, \r and \\, and every other control
// byte (below 0x20, and 0x7f) as \x and two hex digits (ESC: \x1b): a name can
// neither split a line, nor forge one, nor send a terminal a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace heron::batch {

// `name`, escaped as above, appended to `text`.
void append_escaped_name(std::string& text, std::string_view name);

}  // namespace heron::batch
