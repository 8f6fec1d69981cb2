// A case's result as heron-batch prints it in line mode: the report line, or
// else the line of output.txt, without its CR LF.
#pragma once

#include <heron/heron.h>

#include <string_view>

namespace heron::python {

inline std::string_view line_of(const heron::Outcome& outcome) {
  std::string_view line = outcome.report_size != 0 ? outcome.report_bytes() : outcome.output_bytes();
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  return line;
}

}  // namespace heron::python
