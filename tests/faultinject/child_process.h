// Starting test programs as child processes in a directory, optionally held
// at a gate so that several start together, and collecting how they ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace heron_faultinject {

// Whether this test (and so the heron it starts) is built with the address
// sanitizer: such a heron starts several times slower, and the sanitizer's own
// handlers are the signal dispositions it finds at start.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

struct Ended {
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;
  std::string standard_output;
};

// Children started with a gate block before exec until it is opened, so that
// they all begin at (nearly) the same moment.
class Gate {
 public:
  Gate();
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  void open();
  int wait_fd() const { return fds_[0]; }
  int open_fd() const { return fds_[1]; }

 private:
  int fds_[2];
};

class Child {
 public:
  // Runs `command` (looked up on PATH when it has no slash) in `directory`,
  // with standard input from /dev/null and standard output captured;
  // `before_exec` runs in the child just before exec (signal dispositions,
  // closing a standard descriptor), with only async-signal-safe calls.
  Child(const std::vector<std::string>& command, const std::string& directory,
        const Gate* gate = nullptr, const std::function<void()>& before_exec = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept;

  // Reads standard output to its end and reaps the child.
  Ended finish();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
};

// The words before the program itself in HERON_COMMAND (an emulator such as
// qemu-aarch64 and its options), so a test program built for the same target
// runs the way heron does; empty for a native build.
std::vector<std::string> emulator_prefix();

// The line a 3-4-5 case writes, which every run that ends well leaves.
inline const std::string line = "s=6.00\r\n";

}  // namespace heron_faultinject
