// A case's result as heron-batch prints it: heron's report line when the run
// ended with an error, otherwise the line heron writes to output.txt, in
// both cases without the CR LF that ends it.
#pragma once

#include <heron/heron.h>

#include <string_view>

namespace heron::batch {

inline std::string_view without_line_break(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
  return line;
}

inline std::string_view case_text(const Outcome& outcome) {
  return without_line_break(outcome.report_size > 0 ? outcome.report_bytes() : outcome.output_bytes());
}

// The longest case_text, with room for the line feed after it.
inline constexpr std::size_t case_text_room = sizeof(Outcome::output) + 1;

}  // namespace heron::batch
