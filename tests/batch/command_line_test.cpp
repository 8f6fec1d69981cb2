// heron-batch's command line: what each argument list runs or refuses, with
// the exact message, and the help text's shape (one usage, within 80 columns).
#include "batch/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using heron::batch::CommandLine;

// Builds argv as main would receive it, program name first; the pointers point into `arguments`,
// which lives until the call returns.
CommandLine parse(std::vector<std::string> arguments, unsigned processors = 2) {
  std::vector<const char*> argv{"heron-batch"};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  return heron::batch::parse_command_line(static_cast<int>(argv.size()), argv.data(), processors);
}

// The jobs column shows the default and its bounds: with no -j, jobs follows processors, so 2
// gives 2, 0 (unknown) gives 1 and 4096 is held to 1024. When -j is given twice the last one wins,
// options may follow operands, and after "--" every argument is an operand.
TEST(CommandLine, RunsWithTheOptionsGiven) {
  struct Case {
    std::vector<std::string> arguments;
    unsigned processors;
    unsigned jobs;
    bool tree;
    std::string report;
    std::vector<std::string> operands;
  } const cases[] = {
      {{}, 2, 2, false, "", {}},
      {{}, 0, 1, false, "", {}},        // processors unknown
      {{}, 4096, 1024, false, "", {}},  // more processors than threads allowed
      {{"-j", "3", "a", "-", "b"}, 2, 3, false, "", {"a", "-", "b"}},
      {{"-j7", "--jobs=1024", "a"}, 2, 1024, false, "", {"a"}},
      {{"--jobs", "1"}, 2, 1, false, "", {}},
      {{"--tree", "--report", "r.tsv", "d"}, 2, 2, true, "r.tsv", {"d"}},
      {{"d", "--report=r", "--tree"}, 2, 2, true, "r", {"d"}},
      {{"--", "-j", "--tree"}, 2, 2, false, "", {"-j", "--tree"}},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse(c.arguments, c.processors);
    // Streaming line.text makes a refused row show its message.
    ASSERT_EQ(line.action, CommandLine::Action::run) << line.text;
    EXPECT_EQ(line.options.jobs, c.jobs);
    EXPECT_EQ(line.options.tree, c.tree);
    EXPECT_EQ(line.options.report, c.report);
    EXPECT_EQ(line.options.operands, c.operands);
  }
}

// Every refusal is one message line plus the same pointer to --help, with status 2. A negative
// count is "not a number" while an overlong one is out of range, and control bytes in an unknown
// option are shown as \xHH escapes.
TEST(CommandLine, RefusesBadArgumentsInOneStyle) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } const cases[] = {
      {{"-j", "abc"}, "-j: 'abc' is not a number"},
      {{"--jobs=4x"}, "-j: '4x' is not a number"},
      {{"-j", ""}, "-j: '' is not a number"},
      {{"-j", "-3"}, "-j: '-3' is not a number"},
      {{"-j", "0"}, "-j: must be between 1 and 1024"},
      {{"-j1025"}, "-j: must be between 1 and 1024"},
      {{"-j", "99999999999999999999999"}, "-j: must be between 1 and 1024"},
      {{"-j"}, "-j: needs a number"},
      {{"--report=", "x", "--tree"}, "--report: needs a file name"},  // x is not taken for it
      {{"--report", "r.tsv", "d"}, "--report: needs --tree"},
      {{"--tree"}, "--tree: needs at least one DIR"},
      {{"--tree=yes", "d"}, "--tree: takes no value"},
      {{"--no-such-option"}, "unknown option '--no-such-option'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--bad\x1b]2;x\a"}, "unknown option '--bad\\x1B]2;x\\x07'"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse(c.arguments);
    ASSERT_EQ(line.action, CommandLine::Action::refuse) << c.message;
    EXPECT_EQ(line.exit_status, 2);
    EXPECT_EQ(line.text, c.message + "\nTry 'heron-batch --help' for more information.");
  }
}

TEST(CommandLine, HelpIsOneUsageWithin80Columns) {
  for (const char* option : {"--help", "-h"}) {
    // -h or --help wins wherever it stands, here after -j and before an operand.
    const CommandLine line = parse({"-j", "2", option, "ignored"});
    ASSERT_EQ(line.action, CommandLine::Action::print);
    EXPECT_EQ(line.exit_status, 0);
    EXPECT_EQ(line.text.find("Usage:"), 0u);
    // Searching again from offset 1 proves "Usage:" appears only once, at the start.
    EXPECT_EQ(line.text.find("Usage:", 1), std::string::npos);
    EXPECT_NE(line.text.find("Examples:"), std::string::npos);
    std::istringstream lines(line.text);
    // Lengths are counted in bytes, one getline piece per help line.
    for (std::string text; std::getline(lines, text);) EXPECT_LE(text.size(), 80u) << text;
  }
  const CommandLine version = parse({"--version"});
  ASSERT_EQ(version.action, CommandLine::Action::print);
  // rfind at position 0 checks a prefix: the version text starts with the program name.
  EXPECT_EQ(version.text.rfind("heron-batch ", 0), 0u);
}

}  // namespace
