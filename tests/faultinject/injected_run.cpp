// A test-only program linked with heron's own libraries: it arms the
// platform's failure seam from its arguments, then runs exactly what heron
// runs (start-up, the main sequence, the end) in its current directory.
// heron itself has no way to arm the seam.
//
//   injected_run [KIND N CODE | at KIND MOMENT N ACTION] ...
//
// KIND is open-input, read, close-input, open-output, write or close-output;
// the Nth call of that kind fails with the Windows error CODE. With "at", the
// Nth time a call of that KIND reaches MOMENT (entered, opened, closed) the
// program does ACTION there, inside the call:
//   raise:SIG  raises signal number SIG in this thread (a Ctrl-C is raise:2);
//   heron:DIR  runs heron in DIR to its end; this program ends with 122 at
//              once when that run does not end with status 0.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fault_injection.h"
#include "run/run.h"

namespace {

using heron::platform::CallKind;
using heron::platform::Moment;

struct Named {
  const char* name;
  CallKind kind;
};
constexpr Named kinds[] = {
    {"open-input", CallKind::open_input},   {"read", CallKind::read},
    {"close-input", CallKind::close_input}, {"open-output", CallKind::open_output},
    {"write", CallKind::write},             {"close-output", CallKind::close_output},
};

struct NamedMoment {
  const char* name;
  Moment moment;
};
constexpr NamedMoment moments[] = {
    {"entered", Moment::entered}, {"opened", Moment::opened}, {"closed", Moment::closed}};

// One "at" request; a few are enough for any test.
struct At {
  CallKind kind;
  Moment moment;
  std::uint32_t nth;
  std::uint32_t seen;
  int signal;             // raise:SIG, else 0
  const char* directory;  // heron:DIR, else nullptr
};
At requests[4];
int request_count = 0;

[[noreturn]] void usage() {
  std::fputs("usage: injected_run [KIND N CODE | at KIND MOMENT N ACTION] ...\n", stderr);
  std::exit(120);
}

std::uint32_t number(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || value > 0xFFFFFFFFul) usage();
  return static_cast<std::uint32_t>(value);
}

CallKind kind_named(const char* name) {
  for (const Named& k : kinds) {
    if (std::strcmp(name, k.name) == 0) return k.kind;
  }
  usage();
}

Moment moment_named(const char* name) {
  for (const NamedMoment& m : moments) {
    if (std::strcmp(name, m.name) == 0) return m.moment;
  }
  usage();
}

void run_heron_in(const char* directory) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory) != 0) _exit(126);
    execl(HERON_BINARY, HERON_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    _exit(122);
  }
}

void on_moment(CallKind kind, Moment moment) {
  for (int i = 0; i < request_count; ++i) {
    At& at = requests[i];
    if (at.kind != kind || at.moment != moment || ++at.seen != at.nth) continue;
    if (at.signal != 0) raise(at.signal);
    if (at.directory != nullptr) run_heron_in(at.directory);
  }
}

void add_request(char** words) {
  if (request_count == sizeof requests / sizeof requests[0]) usage();
  At at{kind_named(words[0]), moment_named(words[1]), number(words[2]), 0, 0, nullptr};
  const char* action = words[3];
  if (std::strncmp(action, "raise:", 6) == 0) {
    at.signal = static_cast<int>(number(action + 6));
  } else if (std::strncmp(action, "heron:", 6) == 0) {
    at.directory = action + 6;
  } else {
    usage();
  }
  requests[request_count++] = at;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    if (std::strcmp(argv[i], "at") == 0) {
      if (argc - i < 5) usage();
      add_request(argv + i + 1);
      i += 5;
    } else {
      if (argc - i < 3) usage();
      heron::platform::inject_failure(kind_named(argv[i]), number(argv[i + 1]),
                                      number(argv[i + 2]));
      i += 3;
    }
  }
  if (request_count > 0) heron::platform::set_moment_hook(&on_moment);
  heron::run::RunState state;  // the process's one run: it ends with the process
  heron::run::start_up(state);
  heron::run::main_sequence(heron::run::program_host, state);
  heron::run::end_run();
}
