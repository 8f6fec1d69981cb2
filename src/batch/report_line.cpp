/*
 * Builds one report line in the caller's string, cleared first so its memory serves case after
 * case.
 */
#include "batch/report_line.h"

#include "batch/escape.h"

namespace heron::batch {

void format_report_line(std::string& line, std::string_view folder, int status,
                        std::string_view report) {
  line.clear();
  append_escaped_name(line, folder);
  line += '\t';
  line += std::to_string(status);
  line += '\t';
  line += report;
  line += '\n';
}

}  // namespace heron::batch
