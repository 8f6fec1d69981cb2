// run_case: the program with input.txt read from a caller's bytes or source
// and output.txt written to memory: the text channels' memory files.
#include "heron/heron.h"
#include "lib/hosted_run.h"
#include "textfile/textfile.h"

namespace heron {

const run::RunHost lib::memory_host{&textfile::open_memory_input, &textfile::open_memory_output,
                                    &lib::end_case};

Outcome run_case(ReadInput read, void* context) noexcept {
  textfile::MemoryFile file;
  // A null source is an empty input: no bytes.
  file.read = read;
  file.read_context = context;
  file.next = nullptr;
  file.left = 0;
  return lib::run_with_file(lib::memory_host, file);
}

Outcome run_case(std::string_view input) noexcept {
  textfile::MemoryFile file;
  file.read = nullptr;
  file.next = input.data();
  file.left = input.size();
  return lib::run_with_file(lib::memory_host, file);
}

}  // namespace heron
