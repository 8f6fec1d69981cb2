/*
 * Builds heron-batch's command-line parser, fills an Options and maps the outcome to an exit
 * status. Defaults are stored before parsing, so absent options keep them. Help, version, every
 * library error and the tree-mode check below all leave through app.exit(), which prints the text
 * and returns 0 only for help and version; anything else gives exit_bad_arguments and no options.
 */
#include "batch/options.h"

#include <heron/heron.h>

#include <CLI/CLI.hpp>
#include <thread>

namespace heron::batch {

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  CLI::App app{
      "heron-batch [-j N] [FILE...]\n"
      "heron-batch [-j N] --tree [--report FILE] DIR...\n\n"
      "Runs many heron cases in one process. Each line of the FILEs (or of standard input) is the input.txt\n"
      "of a case, with one result line each on standard output. With --tree, each folder under a DIR that\n"
      "holds input.txt is a case, left as running heron in it would leave it; a summary goes to standard\n"
      "output.",
      "heron-batch"};
  app.set_version_flag("--version", std::string("heron-batch ") + heron::version());
  app.footer(
      "Exit status: 0 when every case ran (a case's error is a result), 1 when a file could not be read or "
      "written, 2 for bad arguments.");

  // "/data/cases" is a folder on every system, never an option.
  app.allow_windows_style_options(false);

  Options options;
  // hardware_concurrency() may return 0 when unknown; the max keeps the default at one worker.
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  app.add_option("-j,--jobs", options.jobs, "worker threads, 1 to 1024 (default: the number of processors)")
      ->check(CLI::Range(1u, 1024u).description(""))
      ->type_name("N");
  app.add_flag("--tree", options.tree, "run heron in each case folder under the DIRs");
  auto* report = app.add_option("--report", options.report, "tree mode: one line per case into FILE")
                     ->type_name("FILE");
  app.add_option("operands", options.operands, "FILEs (line mode) or DIRs (tree mode)")
      ->type_name("FILE|DIR");
  // --report given without --tree is a parse error.
  report->needs(app.get_option("--tree"));

  try {
    app.parse(argc, argv);
    // Thrown inside the try, so this check is reported and exits exactly like the library's own
    // errors.
    if (options.tree && options.operands.empty()) throw CLI::ValidationError("--tree", "needs at least one DIR");
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return {std::nullopt, status == 0 ? exit_done : exit_bad_arguments};
  }
  return {options, exit_done};
}

}  // namespace heron::batch
