// Races and signals around output.txt, each made to land at one exact point:
// a signal sent while heron waits for its input (a FIFO that nobody has
// written yet), or raised by the run itself at a moment of a call through
// the platform's seam, or a second run started inside the gap between the
// output's creation and its lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "heron_process.h"

namespace heron_faultinject {
namespace {

using heron_test::ScratchDir;

const char* const any_interrupt_report = "Runtime error 217 at [0-9A-F]{8}\r\n";

// Opens the write end of the FIFO once heron has opened its read end (so it
// is past start-up), or gives -1 when it never does.
int open_when_heron_reads(const std::string& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

enum class Send { kill, sigqueue };

struct SignalCase {
  const char* label;
  int signal;  // 0: none
  // Where it lands. nullptr: heron is waiting for input.txt and the signal
  // is sent by this process. Otherwise "KIND MOMENT N" of injected_run: the
  // run raises it itself at that moment of that call.
  const char* at;
  Send send;
  std::vector<std::string> failures;  // injected_run's KIND N CODE words
  int ignored_at_start;               // a signal heron inherits as ignored
  bool standard_output_closed;
  // What must follow.
  int exit_status;  // -1: ended by `ended_by`
  int ended_by;
  const char* standard_output;  // a pattern
  std::optional<std::string> output;  // output.txt afterwards; nullopt: absent
};

const SignalCase signal_cases[] = {
    // Sent by another process while heron waits for its input.
    {"ctrl-c ends the run with 217", SIGINT, nullptr, Send::kill, {}, 0, false, 217, 0,
     any_interrupt_report, std::nullopt},
    {"ctrl-c ignored at start stays ignored", SIGINT, nullptr, Send::kill, {}, SIGINT, false,
     0, 0, "", line},
    {"sent SIGSEGV takes its default action", SIGSEGV, nullptr, Send::kill, {}, 0, false, -1,
     SIGSEGV, "", std::nullopt},
    {"queued SIGFPE takes its default action", SIGFPE, nullptr, Send::sigqueue, {}, 0, false,
     -1, SIGFPE, "", std::nullopt},
    {"sent SIGBUS takes its default action", SIGBUS, nullptr, Send::kill, {}, 0, false, -1,
     SIGBUS, "", std::nullopt},
    {"sent SIGILL takes its default action", SIGILL, nullptr, Send::kill, {}, 0, false, -1,
     SIGILL, "", std::nullopt},
    {"sent SIGSEGV ignored at start stays ignored", SIGSEGV, nullptr, Send::kill, {}, SIGSEGV,
     false, 0, 0, "", line},
    {"SIGTERM ends without a report", SIGTERM, nullptr, Send::kill, {}, 0, false, -1, SIGTERM,
     "", std::nullopt},
    {"SIGHUP ends without a report", SIGHUP, nullptr, Send::kill, {}, 0, false, -1, SIGHUP, "",
     std::nullopt},
    {"SIGKILL ends without a report", SIGKILL, nullptr, Send::kill, {}, 0, false, -1, SIGKILL,
     "", std::nullopt},
    // Raised inside the run.
    {"ctrl-c after the output's open leaves it empty", SIGINT, "open-output opened 1",
     Send::kill, {}, 0, false, 217, 0, any_interrupt_report, ""},
    {"ctrl-c while the report is written changes nothing", SIGINT, "write entered 2",
     Send::kill, {"open-input", "1", "2"}, 0, false, 2, 0, "Runtime error   2 at 0040101A\r\n",
     std::nullopt},
    {"ctrl-c while the close writes the line is ignored", SIGINT, "write entered 1", Send::kill,
     {}, 0, false, 0, 0, "", line},
    {"ctrl-c just after the output's close is ignored", SIGINT, "close-output closed 1",
     Send::kill, {}, 0, false, 0, 0, "", line},
    // Standard output closed: a report goes nowhere, never into output.txt.
    {"closed output: the close's 112 is not written into output.txt", 0, nullptr, Send::kill,
     {"write", "1", "112"}, 0, true, 112, 0, "", ""},
    {"closed output: ctrl-c after the output's open", SIGINT, "open-output opened 1",
     Send::kill, {}, 0, true, 217, 0, "", ""},
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.label; }

bool by_injected_run(const SignalCase& c) { return c.at != nullptr || !c.failures.empty(); }

Ended run_case(const SignalCase& c, const ScratchDir& dir) {
  const int ignored = c.ignored_at_start;
  const bool close_output = c.standard_output_closed;
  auto before_exec = [ignored, close_output] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // the signals that dump core need not
    if (ignored != 0) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(ignored, &ignore, nullptr);
    }
    if (close_output) close(1);
  };
  if (by_injected_run(c)) {
    dir.write("input.txt", "3 4 5\r\n");
    std::vector<std::string> command = emulator_prefix();
    command.push_back(INJECTED_RUN);
    command.insert(command.end(), c.failures.begin(), c.failures.end());
    if (c.at != nullptr) {
      command.push_back("at");
      std::istringstream words(c.at);
      for (std::string word; words >> word;) command.push_back(word);
      command.push_back("raise:" + std::to_string(c.signal));
    }
    return Child(command, dir.path(), nullptr, before_exec).finish();
  }
  const std::string fifo = dir.file("input.txt");
  if (mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo failed";
  Child heron(heron_test::heron_command(), dir.path(), nullptr, before_exec);
  const int input = open_when_heron_reads(fifo);
  EXPECT_GE(input, 0) << "heron never opened its input";
  if (c.send == Send::sigqueue) {
    sigqueue(heron.pid(), c.signal, sigval{});
  } else {
    kill(heron.pid(), c.signal);
  }
  // Only now the input: the signal is pending before heron can finish. A
  // heron that is gone already makes the write fail (SIGPIPE is ignored).
  if (input >= 0) {
    (void)!write(input, "3 4 5\r\n", 7);
    close(input);
  }
  return heron.finish();
}

class SignalCases : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalCases, EndAsTheSenderMeantWithOneReport) {
  const SignalCase& c = GetParam();
  if (heron_test::heron_is_windows() || !emulator_prefix().empty()) {
    GTEST_SKIP() << "signals sent to an emulator do not reach the program as they would";
  }
  if (sanitized && (c.signal == SIGSEGV || c.signal == SIGBUS || c.signal == SIGFPE)) {
    GTEST_SKIP() << "the address sanitizer owns this signal";
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  sigaction(SIGPIPE, &ignore, &saved);
  ScratchDir dir;
  const Ended ended = run_case(c, dir);
  sigaction(SIGPIPE, &saved, nullptr);

  EXPECT_EQ(ended.exit_status, c.exit_status);
  EXPECT_EQ(ended.signal, c.ended_by);
  EXPECT_TRUE(std::regex_match(ended.standard_output, std::regex(c.standard_output)))
      << "printed \"" << ended.standard_output << "\"";
  EXPECT_EQ(dir.read("output.txt"), c.output);
}

INSTANTIATE_TEST_SUITE_P(Table, SignalCases, ::testing::ValuesIn(signal_cases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             const char ch = *p;
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// A run creates output.txt; in the gap before it takes the lock, a second
// run (another folder, its output.txt a link to the first one's) writes a
// longer line and ends. Both succeed, and the file holds the first run's
// line alone: the lock is held before the file's length is decided.
TEST(OutputRaces, ARunInTheGapBeforeTheLockLeavesOneWholeLine) {
  ScratchDir first;
  ScratchDir second;
  first.write("input.txt", "3 4 5\r\n");
  second.write("input.txt", "300 400 500\r\n");
  ASSERT_EQ(symlink(first.file("output.txt").c_str(), second.file("output.txt").c_str()), 0);
  std::vector<std::string> command = emulator_prefix();
  for (const char* word : {INJECTED_RUN, "at", "open-output", "opened", "1"}) {
    command.push_back(word);
  }
  command.push_back("heron:" + second.path());
  const Ended ended = Child(command, first.path()).finish();
  EXPECT_EQ(ended.exit_status, 0) << "122: the run in the gap failed";
  EXPECT_EQ(ended.standard_output, "");
  EXPECT_EQ(first.read("output.txt"), line);
}

}  // namespace
}  // namespace heron_faultinject
