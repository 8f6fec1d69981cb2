/*
 * Gate is a pipe whose read end gated children block on until the parent closes the write end.
 * Child forks, optionally waits at a gate, points standard output at a pipe and standard input at
 * /dev/null, changes directory and execs. The parent keeps only the read end; finish drains it to
 * end of file and reaps the child. The destructor finishes any child not yet reaped, and Gate's
 * destructor opens the gate first.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "heron_process.h"

namespace heron_faultinject {

Gate::Gate() {
  // O_CLOEXEC keeps both ends out of exec'd programs, so a running heron never holds the write end
  // open.
  if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

Gate::~Gate() {
  open();
  if (fds_[0] >= 0) close(fds_[0]);
}

void Gate::open() {
  // The children see end of file once every copy of the write end is gone;
  // each child closes its own copy first thing.
  if (fds_[1] >= 0) close(fds_[1]);
  fds_[1] = -1;
}

Child::Child(const std::vector<std::string>& command, const std::string& directory,
             const Gate* gate, const std::function<void()>& before_exec) {
  // argv is built before the fork so that the child does not allocate.
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int out[2];
  // With O_CLOEXEC, siblings forked later drop their copies of this pipe at exec; otherwise those
  // copies of the write end would hold off end of file.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (gate != nullptr) {
      if (gate->open_fd() >= 0) close(gate->open_fd());
      char byte;
      // No byte is ever written: read returns 0 once every write end is closed.
      while (read(gate->wait_fd(), &byte, 1) < 0 && errno == EINTR) {
      }
    }
    dup2(out[1], 1);
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (before_exec) before_exec();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  output_fd_ = out[0];
}

// The moved-from object gets -1, so its destructor skips finish; the vector's reallocation relies
// on this.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_fd_(std::exchange(other.output_fd_, -1)) {}

Child::~Child() {
  if (pid_ > 0) finish();
}

Ended Child::finish() {
  Ended ended;
  char buffer[512];
  for (;;) {
    const ssize_t got = read(output_fd_, buffer, sizeof buffer);
    if (got > 0) {
      ended.standard_output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(output_fd_);
  output_fd_ = -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Marking the child reaped stops the destructor from calling finish a second time.
  pid_ = -1;
  if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

std::vector<std::string> emulator_prefix() {
  std::vector<std::string> words = heron_test::heron_command();
  // The last word is taken as heron itself; the words left in front are the emulator and its
  // options.
  if (!words.empty()) words.pop_back();
  return words;
}

}  // namespace heron_faultinject
