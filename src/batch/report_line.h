// A line of tree mode's report: the folder (escaped as names are), a tab, the
// exit status, a tab, the report line (empty after a success), a line feed.
#pragma once

#include <string>
#include <string_view>

namespace heron::batch {

// Replaces the content of `line` (its memory is reused from case to case).
void format_report_line(std::string& line, std::string_view folder, int status,
                        std::string_view report);

}  // namespace heron::batch
