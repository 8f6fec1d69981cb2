// A line of tree mode's report: the folder, a tab, the exit status ("-" for a
// case not run), a tab, the report line (empty after a success; for a case
// not run, why), a line feed. A folder's name may hold any byte but NUL, so
// its tabs, line breaks and backslashes are written as \t, \n, \r and \\: a
// folder name can neither split a line nor forge one.
#pragma once

#include <string>
#include <string_view>

namespace heron::batch {

// A file or folder name with its tabs, line breaks and backslashes escaped as
// above, appended to `line`: for the report and for the messages on standard
// error alike.
void append_escaped_name(std::string& line, std::string_view name);

// Replaces the content of `line` (its memory is reused from case to case).
void format_report_line(std::string& line, std::string_view folder, int status,
                        std::string_view report);

}  // namespace heron::batch
