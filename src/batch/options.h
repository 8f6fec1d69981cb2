// heron-batch's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace heron::batch {

struct Options {
  unsigned jobs = 0;                 // worker threads
  bool tree = false;                 // --tree: the operands are folders
  std::string report;                // --report FILE (tree mode), empty when not asked
  std::vector<std::string> operands; // files (line mode; none: standard input) or folders
};

inline constexpr int exit_done = 0;
inline constexpr int exit_file_failure = 1;
inline constexpr int exit_bad_arguments = 2;
// Standard output closed by its reader: the run ends quietly.
inline constexpr int exit_output_closed = exit_done;

// The options, or the status to exit with at once (after --help or
// --version: 0, after printing; bad arguments: 2, after a message on
// standard error).
struct ParsedCommandLine {
  std::optional<Options> options;
  int exit_status = exit_done;
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace heron::batch
