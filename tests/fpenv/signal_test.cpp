// Real processor faults end the run like any run-time error: the report line
// on standard output and the error number as the exit status.
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "target_abilities.h"

namespace {

struct ProbeOutcome {
  int exit_status = -1;
  int signal = 0;  // the signal that ended it (POSIX)
  std::string standard_output;
};

#if defined(_WIN32)

// The probe is built beside this program.
std::string probe_path() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string path(self, length);
  return path.substr(0, path.find_last_of("\\/") + 1) + "fault_probe.exe";
}

ProbeOutcome run_probe(const char* fault) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0)) return {};
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = "\"" + probe_path() + "\" " + fault;
  // A console of its own, without a window: the Ctrl-C the probe sends
  // itself reaches no other process.
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(out_write);
  ProbeOutcome outcome;
  if (started) {
    char buffer[256];
    for (DWORD got; ReadFile(out_read, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
      outcome.standard_output.append(buffer, got);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) outcome.exit_status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out_read);
  return outcome;
}

#else

// The probe's command line: behind the emulator's words in a cross build,
// where nothing lets the kernel start a foreign program directly.
std::vector<std::string> probe_command(const char* fault) {
  std::vector<std::string> words;
  std::istringstream split(FAULT_PROBE_COMMAND);
  for (std::string word; split >> word;) words.push_back(word);
  words.push_back(fault);
  return words;
}

ProbeOutcome run_probe(const char* fault) {
  std::vector<std::string> words = probe_command(fault);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  ProbeOutcome outcome;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    outcome.standard_output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

#endif

void expect_report(const char* fault, int number) {
  const ProbeOutcome outcome = run_probe(fault);
  EXPECT_EQ(outcome.signal, 0) << fault;
  EXPECT_EQ(outcome.exit_status, number) << fault;
  const std::string digits = std::to_string(number);
  const std::regex report("Runtime error " + digits + " at [0-9A-F]{8}\r\n");
  EXPECT_TRUE(std::regex_match(outcome.standard_output, report)) << outcome.standard_output;
  EXPECT_EQ(outcome.standard_output.find("at 00000000"), std::string::npos);
}

// Each test starts the probe as a process and sees how a signal, or none,
// ends it.
class FpEnvSignals : public ::testing::Test {
 protected:
  void SetUp() override { HERON_NEEDS_SIGNALS(); }
};

TEST_F(FpEnvSignals, NullPointerWriteIsAccessViolation) { expect_report("null-write", 216); }

TEST_F(FpEnvSignals, IntegerDivisionByZero) {
#if !defined(__x86_64__) && !defined(__i386__)
  GTEST_SKIP() << "integer division does not trap on this architecture";
#endif
  expect_report("divide-by-zero", 200);
}

TEST_F(FpEnvSignals, StackOverflow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer owns stack overflows";
#endif
  expect_report("stack-overflow", 202);
}

TEST_F(FpEnvSignals, ConsoleInterrupt) { expect_report("interrupt", 217); }

TEST_F(FpEnvSignals, ConsoleInterruptWhileEndingIsIgnored) {
  const ProbeOutcome outcome = run_probe("interrupt-while-ending");
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.standard_output, "");
}

TEST_F(FpEnvSignals, NoFaultEndsNormally) {
  const ProbeOutcome outcome = run_probe("none");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.standard_output, "");
}

}  // namespace
