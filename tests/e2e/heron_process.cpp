/*
 * Builds the command that runs heron, either from HERON_COMMAND or from the built-in HERON_BINARY,
 * and runs it once in a scratch directory. run_heron forks a child whose standard output goes to a
 * pipe and whose standard input comes from /dev/null; the child changes to the directory, runs the
 * optional hook and execs. The parent drains the pipe until end of file or a 120-second deadline,
 * then reaps the child and reads output.txt. heron_is_windows and heron_is_wasm look at the
 * command's word endings, and each call parses the command again.
 */
#include "heron_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace heron_test {

std::vector<std::string> heron_command() {
  const char* configured = std::getenv("HERON_COMMAND");
  // An unset or empty HERON_COMMAND falls back to HERON_BINARY, and the line is split on blanks
  // only.
  std::string line = configured != nullptr && *configured != '\0' ? configured : HERON_BINARY;
  std::vector<std::string> words;
  std::istringstream split(line);
  for (std::string word; split >> word;) words.push_back(word);
  // Relative paths are taken from where the tests were started, not the scratch dir.
  for (auto& word : words) {
    // A relative word with a slash, such as build/heron, is made absolute because the child
    // changes directory before exec; a bare name such as wine is left for execvp to find on PATH.
    if (word.find('/') != std::string::npos && word[0] != '/') {
      word = std::filesystem::absolute(word).string();
    }
  }
  return words;
}

namespace {
bool command_has_program_ending(const std::string& suffix) {
  // Every word is checked, including any emulator words in front of the program.
  for (const auto& word : heron_command()) {
    if (word.size() >= suffix.size() &&
        word.compare(word.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return true;
    }
  }
  return false;
}
}  // namespace

bool heron_is_windows() { return command_has_program_ending(".exe"); }

bool heron_is_wasm() { return command_has_program_ending(".js"); }

RunOutcome run_heron(const ScratchDir& dir, const std::function<void()>& before_exec) {
  const std::vector<std::string> words = heron_command();
  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    // 126 here and 127 after a failed exec reach the test as exit_status, since the child cannot
    // throw back to the parent.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    // The hook runs after the fork, so limits such as RLIMIT_FSIZE bind heron and not the test
    // process.
    if (before_exec) before_exec();
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  RunOutcome outcome;
  // heron prints at most one line; a runaway child is cut short and killed,
  // so a broken build cannot flood or hang the test run.
  constexpr std::size_t output_cap = 64 * 1024;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buffer[4096];
  for (;;) {
    pollfd ready{out_pipe[0], POLLIN, 0};
    // The one-second timeout lets the deadline be checked even while the child prints nothing.
    const int waited = poll(&ready, 1, 1000);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      break;
    }
    if (waited <= 0) continue;
    const ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
    if (got > 0) {
      // Bytes past the cap are still read but dropped, so the pipe keeps draining; with 65,000
      // bytes held, room is 536.
      const std::size_t room = output_cap - std::min(output_cap, outcome.standard_output.size());
      outcome.standard_output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(out_pipe[0]);
  int status = 0;
  // Retries on EINTR; after the SIGKILL this reaps the killed child, so signal is 9 and
  // exit_status stays -1.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.output_file = dir.read("output.txt");
  return outcome;
}

}  // namespace heron_test
