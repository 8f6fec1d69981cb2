/*
 * Runs heron-batch and heron as child processes through fork and exec, with standard input from a
 * file or from given descriptors, and standard output and error sent to files in a ScratchDir that
 * slurp reads back once the child has ended. run_batch_tool and run_heron_in block until the child
 * exits. run_batch_tool_with polls the child until a deadline, then kills it, and can report its
 * peak memory. run_batch_tool_on only fills a ToolSetup and hands it on. Exit status 126 marks a
 * child that could not set up its files or limits, and 127 an exec that failed.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "heron_process.h"

namespace heron_test {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// In a forked child: heron-batch with these descriptors as its standard
// input, output and error. Never returns; 127 when the exec fails.
[[noreturn]] void exec_batch_tool(const std::vector<std::string>& arguments, int input, int output,
                                  int error) {
  dup2(input, 0);
  dup2(output, 1);
  dup2(error, 2);
  std::vector<char*> argv{const_cast<char*>(HERON_BATCH_BINARY)};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

ToolRun run_batch_tool(const std::vector<std::string>& arguments, const std::string& input,
                       const std::string& stdout_path) {
  ScratchDir io;
  io.write("in", input);
  // An empty stdout_path collects output in the scratch folder. Otherwise output goes to the given
  // path and run.out stays empty.
  const std::string out_path = stdout_path.empty() ? io.file("out") : stdout_path;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = open(io.file("in").c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    exec_batch_tool(arguments, in, out, err);
  }
  int status = 0;
  // waitpid is repeated until it succeeds, for example after a signal interrupts it.
  while (waitpid(child, &status, 0) < 0) {
  }
  ToolRun run;
  // status stays -1 when a signal ended the child, and signal stays 0 after a normal exit.
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (stdout_path.empty()) run.out = slurp(out_path);
  run.err = slurp(io.file("err"));
  return run;
}

RunOutcome run_heron_in(const std::filesystem::path& folder) {
  ScratchDir io;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_in = open("/dev/null", O_RDONLY);
    // out is opened before chdir, so a relative scratch path resolves from the test's folder and
    // not from folder.
    if (out < 0 || null_in < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(null_in, 0);
    dup2(out, 1);
    execl(HERON_BINARY, HERON_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  RunOutcome outcome;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  outcome.standard_output = slurp(io.file("out"));
  return outcome;
}

ToolRun run_batch_tool_on(const std::vector<std::string>& arguments, int input, int output, int seconds,
                          long* max_rss_kb) {
  ToolSetup setup;
  setup.input = input;
  setup.output = output;
  setup.seconds = seconds;
  return run_batch_tool_with(arguments, setup, max_rss_kb);
}

ToolRun run_batch_tool_with(const std::vector<std::string>& arguments, const ToolSetup& setup,
                            long* max_rss_kb) {
  ScratchDir io;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int err = setup.error;
    // -2 asks for standard error to be collected. O_CLOEXEC closes this copy at exec once dup2 has
    // placed it on 2.
    if (err == -2) err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (setup.error == -2 && err < 0) _exit(126);
    if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(126);
    if (setup.file_size_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                         static_cast<rlim_t>(setup.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (setup.address_space_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(setup.address_space_limit),
                         static_cast<rlim_t>(setup.address_space_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    // Each standard descriptor is either the one given or closed.
    const int wanted[3] = {setup.input, setup.output, err};
    int moved[3];
    // Each wanted descriptor is first copied to 10 or above with close-on-exec, so a given
    // descriptor that is itself 0, 1 or 2 survives the dup2 calls. For example, with input 1 and
    // output 0, a direct dup2(1, 0) would overwrite output before it moved to 1.
    for (int i = 0; i < 3; ++i) moved[i] = wanted[i] >= 0 ? fcntl(wanted[i], F_DUPFD_CLOEXEC, 10) : -1;
    for (int i = 0; i < 3; ++i) {
      if (moved[i] >= 0) {
        dup2(moved[i], i);
      } else {
        // A closed slot means either -1 was given or the copy failed.
        close(i);
      }
    }
    std::vector<char*> argv{const_cast<char*>(HERON_BATCH_BINARY)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.seconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    // WNOHANG returns 0 while the child runs. Once the child is reaped, usage.ru_maxrss holds its
    // peak resident size in kilobytes.
    const pid_t waited = wait4(child, &status, WNOHANG, &usage);
    if (waited == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // The blocking wait4 reaps the killed child, so status shows SIGKILL and usage is filled.
      wait4(child, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ToolRun run;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (setup.error == -2) run.err = slurp(io.file("err"));
  if (max_rss_kb) *max_rss_kb = usage.ru_maxrss;
  return run;
}

}  // namespace heron_test
