// A test-only program linked with heron's own libraries: it arms the
// platform's failure seam from its arguments, then runs exactly what heron
// runs (start-up, the main sequence, the end) in its current directory.
// heron itself has no way to arm the seam.
//
//   injected_run KIND N CODE [KIND N CODE ...]
//
// KIND is open-input, read, close-input, open-output, write or close-output;
// the Nth call of that kind fails with the Windows error CODE.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fault_injection.h"
#include "run/run.h"

namespace {

using heron::platform::CallKind;

struct Named {
  const char* name;
  CallKind kind;
};
constexpr Named kinds[] = {
    {"open-input", CallKind::open_input},   {"read", CallKind::read},
    {"close-input", CallKind::close_input}, {"open-output", CallKind::open_output},
    {"write", CallKind::write},             {"close-output", CallKind::close_output},
};

[[noreturn]] void usage() {
  std::fputs("usage: injected_run KIND N CODE [KIND N CODE ...]\n", stderr);
  std::exit(120);
}

std::uint32_t number(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || value > 0xFFFFFFFFul) usage();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 1) % 3 != 0) usage();
  for (int i = 1; i < argc; i += 3) {
    const Named* found = nullptr;
    for (const Named& k : kinds) {
      if (std::strcmp(argv[i], k.name) == 0) found = &k;
    }
    if (found == nullptr) usage();
    heron::platform::inject_failure(found->kind, number(argv[i + 1]), number(argv[i + 2]));
  }
  heron::run::start_up();
  heron::run::main_sequence(heron::run::program_host);
  heron::run::end_run();
}
