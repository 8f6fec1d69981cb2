// What heron-batch could not do, as one value carried from where it failed up
// to main, which alone words the message and picks the exit status: what was
// being done, to which file (or standard stream), and why.
#pragma once

#include <string>
#include <utility>

namespace heron::batch {

// A file or folder by the name it was given, or a standard stream.
struct Target {
  enum class Stream : unsigned char { none, input, output };
  Stream stream = Stream::none;
  std::string name;  // when `stream` is none

  static Target file(std::string name) { return {Stream::none, std::move(name)}; }
  static Target standard_input() { return {Stream::input, {}}; }
  static Target standard_output() { return {Stream::output, {}}; }
};

struct Failure {
  enum class Action : unsigned char { read, write };
  enum class Reason : unsigned char {
    system,           // `system_error` says why
    input_is_output,  // an input that is the file standard output writes
  };
  Action action = Action::read;
  Target target;
  Reason reason = Reason::system;
  int system_error = 0;  // the system's error number

  static Failure reading(Target target, int error) {
    return {Action::read, std::move(target), Reason::system, error};
  }
  static Failure writing(Target target, int error) {
    return {Action::write, std::move(target), Reason::system, error};
  }
  static Failure because(Action action, Target target, Reason reason) {
    return {action, std::move(target), reason, 0};
  }
};

}  // namespace heron::batch
