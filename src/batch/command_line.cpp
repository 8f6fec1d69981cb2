/*
 * Turns heron-batch's arguments into a CommandLine: a run with its Options, text to print, or a
 * refusal with its message. One table of options drives the name lookup, whether an option takes a
 * value, and the help lines. The parser walks the arguments once, recording flags and values and
 * returning at the first bad argument, --help or --version. It then refuses conflicting pairs of
 * options and picks one Mode.
 */
#include "batch/command_line.h"

#include <heron/heron.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/escape.h"
#include "batch/exit_status.h"

namespace heron::batch {
namespace {

// The options, in the order --help lists them: what the parser, the help,
// the manual page and the completions are made from. Key names each row, in
// the same order.
enum class Key { jobs, tree, report, check, expect, trace, format, help, version, count };

// Only --report and --expect set value_is_file, so only their empty values are refused before the
// switch; an empty -j value reaches read_jobs, and an empty --format value reaches the
// text-or-json test.
constexpr OptionInfo options_table[] = {
    {"-j", "--jobs", "N", nullptr, false,
     "threads that run cases, 1 to 1024 (default: processors)"},
    {nullptr, "--tree", nullptr, nullptr, false, "run heron in each case folder under the DIRs"},
    {nullptr, "--report", "FILE", nullptr, true, "with --tree: one line per case into FILE"},
    {nullptr, "--check", nullptr, nullptr, false, "with --tree: compare each folder's output.txt"},
    {nullptr, "--expect", "FILE", nullptr, true, "compare each line's result with FILE's line"},
    {nullptr, "--trace", nullptr, nullptr, false, "print each line's steps instead of its result"},
    {nullptr, "--format", "F", "text json", false, "with --trace: text (default) or json"},
    {"-h", "--help", nullptr, nullptr, false, "print this help and exit"},
    {nullptr, "--version", nullptr, nullptr, false, "print the version and exit"},
};
// A row added without its Key, or a Key without its row, fails to compile here.
static_assert(std::size(options_table) == static_cast<std::size_t>(Key::count));
// Changing max_threads stops the build until the -j help line, which spells out 1024, changes with
// it.
static_assert(max_threads == 1024, "the help of -j names the limit");

// An argument as the user wrote it, quoted and escaped for a message.
std::string quoted(std::string_view argument) {
  std::string text = "'";
  // The escaping keeps an argument holding line feeds or control bytes on one line inside the
  // quotes.
  append_escaped_name(text, argument);
  return text + "'";
}

// Every refusal carries the hint line and exit_bad_arguments (2), with the options left at their
// defaults, so a caller must look at action before options.
CommandLine refuse(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::refuse;
  line.text = std::move(message) + "\nTry 'heron-batch --help' for more information.";
  line.exit_status = exit_bad_arguments;
  return line;
}

// -j's value, or the message refusing it; `name` as the user wrote it.
std::optional<std::string> read_jobs(std::string_view name, std::string_view text, unsigned& jobs) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text must be digits throughout: "4x" stops early, and "-3" or "+3" is not matched at all,
  // so each is "not a number". An overlong digit string only overflows and falls through to the
  // range message below.
  if (text.empty() || end != text.data() + text.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    return std::string(name) + ": " + quoted(text) + " is not a number";
  }
  // For example, "0" and "2000" get the range message, while "8" stores 8. On any refusal, jobs
  // keeps its earlier value.
  if (error == std::errc::result_out_of_range || value < 1 || value > max_threads) {
    return std::string(name) + ": must be between 1 and " + std::to_string(max_threads);
  }
  jobs = static_cast<unsigned>(value);
  return std::nullopt;
}

// The row of the option named `name` (-j or --jobs), or Key::count.
Key find_option(std::string_view name) {
  for (std::size_t i = 0; i < std::size(options_table); ++i) {
    const OptionInfo& o = options_table[i];
    // Seven rows have no short name, so the null check must come before the comparison. Long names
    // match only in full, so "--job" is unknown.
    if ((o.short_name != nullptr && name == o.short_name) || name == o.long_name) {
      return static_cast<Key>(i);
    }
  }
  return Key::count;
}

}  // namespace

std::string help_text() {
  std::string text =
      "Usage: heron-batch [-j N] [FILE...]\n"
      "       heron-batch [-j N] --tree [--report FILE] DIR...\n"
      "       heron-batch [-j N] --check --tree DIR...\n"
      "       heron-batch [-j N] --expect EXPECTED [FILE...]\n"
      "       heron-batch [-j N] --trace [--format json] [FILE...]\n"
      "\n"
      "Runs many heron cases in one process. Each line of the FILEs (or of standard\n"
      "input, also named -) is the input.txt of a case; each case's result is one\n"
      "line on standard output, in input order. With --tree, each folder under a DIR\n"
      "that holds input.txt is a case, left as running heron in it would leave it;\n"
      "a summary goes to standard output.\n"
      "\n"
      "--check --tree writes nothing: it prints each case folder whose output.txt\n"
      "is not what heron would leave there, then a summary. --expect prints each\n"
      "line whose result differs from the same line of EXPECTED (heron-batch's own\n"
      "output), then a summary. --trace prints, for each line, heron's steps (each\n"
      "value read, stored and computed, its flags, the render) beside a double and\n"
      "a long double port, marking where each leaves heron's path. As EXPECTED, -\n"
      "is standard input; as the report's FILE, standard output.\n"
      "\n"
      "Options:\n";
  constexpr std::size_t column = 18;  // where the options' descriptions start
  for (const OptionInfo& info : options_table) {
    std::string names = "  ";
    if (info.short_name != nullptr) names += std::string(info.short_name) + ", ";
    names += info.long_name;
    if (info.value != nullptr) names += std::string(" ") + info.value;
    // Names are padded to column 18, with at least two spaces always left: "  -j, --jobs N" is 14
    // characters and is padded to 18, while a names part of 17 or more characters is padded to its
    // length plus 2.
    names.resize(std::max(column, names.size() + 2), ' ');
    text += names + info.help + "\n";
  }
  text +=
      "\n"
      "Examples:\n"
      "  heron-batch cases.txt > results.txt\n"
      "  heron-batch -j 4 --tree --report report.tsv cases/\n"
      "  heron-batch --check --tree cases/\n"
      "  heron-batch --expect results.txt cases.txt\n"
      "  echo '0.8 2.3 3.1' | heron-batch --trace\n"
      "\n"
      "Exit status: 0 when every case ran (a case's error is a result; standard\n"
      "output closed by its reader also ends the run quietly with 0), 1 when a file\n"
      "could not be read or written or memory ran out, 2 for bad arguments, 3 when\n"
      "--check or --expect ran and found a difference (1 wins over 3; a reader\n"
      "gone away does not hide it).\n";
  return text;
}

CommandLine parse_command_line(int argc, const char* const* argv, unsigned processors) {
  CommandLine line;
  Options& options = line.options;
  // A processors value of 0 (unknown) becomes 1, and 5000 becomes 1024; a later -j overrides it.
  options.jobs = std::clamp(processors, 1u, max_threads);
  bool options_ended = false;
  bool format_given = false;
  bool tree = false, check = false, trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" and anything not starting with "-" is an operand; after "--", every argument is
    // an operand, even "-j".
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      options.operands.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // The name and, when written into the same argument, the value:
    // --report=FILE, -j4.
    std::string_view name = argument;
    std::optional<std::string_view> value;
    // Long options split at the first "=". A short option longer than two characters is its
    // two-character name plus an attached value, so "-j4" gives "-j" and "4", and "-hx" gives "-h"
    // with "x", which is refused below because -h takes no value.
    if (argument.starts_with("--")) {
      if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      name = argument.substr(0, 2);
      value = argument.substr(2);
    }
    const Key key = find_option(name);
    // Only the name part is shown, so "--foo=bar" is reported as '--foo'.
    if (key == Key::count) return refuse("unknown option " + quoted(name));
    const OptionInfo& option = options_table[static_cast<std::size_t>(key)];
    // Messages name the option as it was written (-j or --jobs).
    const std::string said(name);
    if (option.value == nullptr && value) return refuse(said + ": takes no value");
    // The next argument is taken whatever it looks like: "--report --tree" names the file
    // "--tree", and "--jobs -5" hands "-5" to read_jobs, which calls it not a number.
    if (option.value != nullptr && !value) {
      if (i + 1 == argc) {
        return refuse(said + ": needs " +
                      (key == Key::jobs     ? "a number"
                       : key == Key::format ? "text or json"
                                            : "a file name"));
      }
      value = argv[++i];
    }
    // "--report= x": the empty name is refused; x is not taken for it.
    if (option.value_is_file && value->empty()) return refuse(said + ": needs a file name");
    // When an option repeats, the last value wins for -j, --report, --expect and --format; the
    // flags simply stay set.
    switch (key) {
      case Key::jobs:
        if (auto refused = read_jobs(said, *value, options.jobs)) {
          return refuse(std::move(*refused));
        }
        break;
      case Key::tree:
        tree = true;
        break;
      case Key::report:
        options.report = std::string(*value);
        break;
      case Key::check:
        check = true;
        break;
      case Key::expect:
        options.expect = std::string(*value);
        break;
      case Key::trace:
        trace = true;
        break;
      case Key::format:
        if (*value != "text" && *value != "json") {
          return refuse(said + ": " + quoted(*value) + " is neither text nor json");
        }
        options.json = *value == "json";
        format_given = true;
        break;
      case Key::help:
        // --help and --version win only if no earlier argument was refused; later arguments are
        // never looked at.
        line.action = CommandLine::Action::print;
        line.text = help_text();
        return line;
      case Key::version:
        line.action = CommandLine::Action::print;
        line.text = std::string("heron-batch ") + version() + "\n";
        return line;
      // find_option's Key::count was refused above, so this case only completes the switch.
      case Key::count:
        break;
    }
  }
  // Empty file values are refused above, so a non-empty expect means --expect was given.
  const bool expect = !options.expect.empty();
  // Each conflict is named once, by the pair that conflicts.
  if (check && !tree) return refuse("--check: needs --tree");
  if (!options.report.empty() && !tree) return refuse("--report: needs --tree");
  if (check && !options.report.empty()) return refuse("--check: writes no --report");
  if (format_given && !trace) return refuse("--format: needs --trace");
  if (trace && tree) return refuse("--trace: not with --tree");
  if (trace && expect) return refuse("--trace: not with --expect");
  if (expect && tree) return refuse("--expect: not with --tree");
  if (tree && options.operands.empty()) return refuse("--tree: needs at least one DIR");
  // After the checks, trace, expect and tree exclude each other, and check comes only with tree,
  // so this order matters only in putting check before tree.
  options.mode = check    ? Mode::check
                 : tree   ? Mode::tree
                 : trace  ? Mode::trace
                 : expect ? Mode::expect
                          : Mode::lines;
  // Standard input can feed either the expected lines or the cases, not both.
  if (options.mode == Mode::expect && options.expect == standard_stream_name) {
    // Cases come from standard input both when there are no operands and when "-" is among them.
    const bool input_read =
        options.operands.empty() || std::find(options.operands.begin(), options.operands.end(),
                                              standard_stream_name) != options.operands.end();
    if (input_read) return refuse("--expect -: standard input is read for the cases already");
  }
  return line;
}

// The span views a static array, so it stays valid for the whole run.
std::span<const OptionInfo> option_table() {
  return options_table;
}

}  // namespace heron::batch
