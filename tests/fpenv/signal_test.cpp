// Real processor faults end the run like any run-time error: the report line
// on standard output and the error number as the exit status.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

struct ProbeOutcome {
  int exit_status = -1;
  int signal = 0;
  std::string standard_output;
};

ProbeOutcome run_probe(const char* fault) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(FAULT_PROBE, FAULT_PROBE, fault, static_cast<char*>(nullptr));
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

void expect_report(const char* fault, int number) {
  const ProbeOutcome outcome = run_probe(fault);
  EXPECT_EQ(outcome.signal, 0) << fault;
  EXPECT_EQ(outcome.exit_status, number) << fault;
  const std::string digits = std::to_string(number);
  const std::regex report("Runtime error " + digits + " at [0-9A-F]{8}\r\n");
  EXPECT_TRUE(std::regex_match(outcome.standard_output, report)) << outcome.standard_output;
  EXPECT_EQ(outcome.standard_output.find("at 00000000"), std::string::npos);
}

TEST(FpEnvSignals, NullPointerWriteIsAccessViolation) { expect_report("null-write", 216); }

TEST(FpEnvSignals, IntegerDivisionByZero) {
#if !defined(__x86_64__) && !defined(__i386__)
  GTEST_SKIP() << "integer division does not trap on this architecture";
#endif
  expect_report("divide-by-zero", 200);
}

TEST(FpEnvSignals, StackOverflow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer owns stack overflows";
#endif
  expect_report("stack-overflow", 202);
}

TEST(FpEnvSignals, ConsoleInterrupt) { expect_report("interrupt", 217); }

TEST(FpEnvSignals, NoFaultEndsNormally) {
  const ProbeOutcome outcome = run_probe("none");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.standard_output, "");
}

}  // namespace
