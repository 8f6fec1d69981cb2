// heron-batch's command line: one table of options feeds the parser, the
// help text and (through heron-batch-options, at build time) the manual
// page's options and the shell completions.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace heron::batch {

// What the run does, decided once from the command line.
enum class Mode {
  lines,   // each line's result
  trace,   // --trace: each line's trace
  expect,  // --expect FILE: each line's result against FILE's line
  tree,    // --tree: heron in each case folder
  check,   // --check --tree: each case folder against heron's, writing nothing
};

// "-" as the value of --expect is standard input, of --report standard output.
inline constexpr const char* standard_stream_name = "-";

struct Options {
  Mode mode = Mode::lines;
  unsigned jobs = 1;                  // threads that run cases, 1 to heron::max_threads
  std::string report;                 // --report FILE (tree mode), empty when not asked
  bool json = false;                  // --format json (trace mode)
  std::string expect;                 // --expect FILE (expect mode)
  std::vector<std::string> operands;  // files (line modes; none: standard input) or folders
};

// What the command line asks for: a run with `options`, or to print `text`
// and exit at once with `exit_status` (--help and --version: the text on
// standard output, status 0; bad arguments: a message for standard error
// without the program's name, status 2).
struct CommandLine {
  enum class Action { run, print, refuse };
  Action action = Action::run;
  Options options;
  std::string text;
  int exit_status = 0;
};

// `processors`: the default number of jobs (the machine's processors; 0 when
// unknown).
[[nodiscard]] CommandLine parse_command_line(int argc, const char* const* argv,
                                             unsigned processors);

// The help text (--help), within 80 columns.
[[nodiscard]] std::string help_text();

// An option as the table holds it, for what is generated from it.
struct OptionInfo {
  const char* short_name;  // "-j", or null
  const char* long_name;   // "--jobs"
  const char* value;       // the value's name ("N", "FILE"), or null for a flag without one
  const char* choices;     // the values allowed, separated by spaces ("text json"), or null
  bool value_is_file;      // the value names a file (completed as one)
  const char* help;        // one line, as --help gives it
};
[[nodiscard]] std::span<const OptionInfo> option_table();

}  // namespace heron::batch
