// Runs the heron binary (or the command in HERON_COMMAND: an emulator prefix
// and the binary, separated by blanks) in a fresh temporary directory and
// collects what it left behind.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace heron_test {

struct RunOutcome {
  int exit_status = -1;   // -1 when the process did not exit normally
  int signal = 0;         // the signal that ended it, if any
  std::string standard_output;
  std::optional<std::string> output_file;  // output.txt afterwards, if it exists
};

using heron::test::ScratchDir;

// The command line that runs heron.
std::vector<std::string> heron_command();
// True when heron runs as a Windows program (under Wine): the POSIX-only
// set-ups (FIFOs, /dev/full, resource limits, modes) do not apply there.
bool heron_is_windows();
// Whether that heron is WebAssembly run by Node (a .js program).
bool heron_is_wasm();

// Runs heron in `dir`; `before_exec` runs in the child just before exec
// (resource limits, signal dispositions).
RunOutcome run_heron(const ScratchDir& dir, const std::function<void()>& before_exec = {});

}  // namespace heron_test
