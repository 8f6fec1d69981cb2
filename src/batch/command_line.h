// heron-batch's command line: one table of options feeds both the parser and
// the help text.
#pragma once

#include <string>
#include <vector>

namespace heron::batch {

struct Options {
  unsigned jobs = 1;                  // threads that run cases, 1 to heron::max_threads
  bool tree = false;                  // --tree: the operands are folders
  std::string report;                 // --report FILE (tree mode), empty when not asked
  bool trace = false;                 // --trace: each line's trace instead of its result
  bool json = false;                  // --format json (with --trace)
  bool check = false;                 // --check (with --tree): compare, write nothing
  std::string expect;                 // --expect FILE: line mode against expected results
  std::vector<std::string> operands;  // files (line mode; none: standard input) or folders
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

}  // namespace heron::batch
