// The few operating-system services heron-batch needs beyond the library:
// descriptors for its own files and standard streams, terminal detection and
// the system's wording of an error. One file with a POSIX and a Windows branch,
// so the rest of the tool is plain C++.
#pragma once

#include <cstddef>
#include <string>

namespace heron::batch::sys {

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// Standard streams in binary mode (a CR is part of a case, LF ends a line on
// every system) and writes to a closed pipe reported as an error rather than
// a signal that ends the process.
void prepare_standard_streams();

// The error of a file another program holds under heron's sharing rules.
inline constexpr int error_in_use = -32;

// A descriptor, or -1 with the system's error number in `error`. A file
// created for writing is held as heron holds its output.txt (no case can
// open it while it is open here: error 32) and cut only once held; one that
// another program holds is refused with error_in_use and left as it was.
int open_for_reading(const char* path, int& error);
int create_for_writing(const char* path, int& error);
// Standard output, when it is a file, held the same way for the rest of the
// run, so no case writes into it through a link.
void hold_standard_output();
void close_descriptor(int descriptor);

// As many bytes as are ready (at least one, blocking until then); 0 at the
// end; -1 with `error` on failure. A short count means the writer is slower
// than we are, which is when a batch goes out early.
long read_some(int descriptor, char* buffer, std::size_t size, int& error);
// All bytes or false with `error`.
bool write_all(int descriptor, const char* bytes, std::size_t size, int& error);

bool is_terminal(int descriptor);
// The system's reason for an error number ("No such file or directory").
std::string error_text(int error);

}  // namespace heron::batch::sys
