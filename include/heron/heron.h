// heron as a library: what one run of the heron program does, for input bytes
// in memory or streamed, or in a folder, without starting a process.
//
// Guarantees: the same code as the program runs (the same main sequence, text
// channels, conversions and software floating-point unit), so every result is
// the program's, byte for byte. Nothing here exits the process, installs
// signal handlers or writes to standard output; an error ends the case, not
// the process. Any number of threads may run cases at once. No heap memory is
// allocated per case.
#pragma once

#include <cstddef>
#include <string_view>

namespace heron {

// What one run of the heron program does, as fixed buffers (no heap).
struct Outcome {
  int status = 0;                  // exit status, 0..255
  bool output_written = false;     // false: the run leaves output.txt untouched (ended before its open)
  std::size_t report_size = 0;     // bytes in report (0 when no report)
  std::size_t output_size = 0;     // bytes in output
  char report[32] = {};            // the exact bytes heron prints on standard output, CR LF included
  char output[64] = {};            // the exact bytes output.txt holds after the run, CR LF included
  std::string_view report_bytes() const { return {report, report_size}; }
  std::string_view output_bytes() const { return {output, output_size}; }
};

// The line heron-batch prints for a case (and the Python module's line mode returns): the report line when
// the run ended with an error, otherwise the line output.txt holds, in both cases without its CR LF.
inline std::string_view result_line(const Outcome& outcome) noexcept {
  std::string_view line = outcome.report_size != 0 ? outcome.report_bytes() : outcome.output_bytes();
  // C++17 as the header promises its users: no ends_with.
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
  return line;
}

// The longest result_line, with room for the line feed after it.
inline constexpr std::size_t result_line_room = sizeof(Outcome::output) + 1;

// The most threads heron-batch and the Python module run cases on at once; more is refused with a message.
inline constexpr unsigned max_threads = 1024;

// Streaming source of a case's input.txt bytes: copies up to `size` bytes into `buffer`, returns the count;
// 0 means the end of the input; a negative value means a read failure (the case then fails as a failing
// read of input.txt does).
using ReadInput = long (*)(void* context, char* buffer, std::size_t size);

// What heron does in a folder whose input.txt holds `input` and where every file operation succeeds.
Outcome run_case(std::string_view input) noexcept;
// The same with the input streamed; memory stays bounded whatever the length: reading stops where the
// program stops reading. A null `read` is an empty input. `read` is called on the calling thread and must
// not itself run a case on that thread (a thread runs one case at a time).
Outcome run_case(ReadInput read, void* context) noexcept;

// Runs the program in `folder` with the real platform layer (files named relative to that folder, same
// sharing rules, OS error codes and output.txt behaviour as the heron program run there). No process is
// started and the current directory is not changed. `output` holds the line written, if the run wrote it.
// A null `folder` is the current directory.
Outcome run_in_folder(const char* folder) noexcept;

#if !defined(_WIN32)
// The same in a folder the caller holds open as a descriptor (opened with O_DIRECTORY, or O_PATH): input.txt
// and output.txt are opened relative to it, so no one can redirect the run by renaming or replacing a folder
// on its path while it runs, however deep the folder lies (its path may be longer than the system's limit).
// The descriptor stays the caller's, neither closed nor moved. An invalid one ends the run as a failing
// open of input.txt does (error 6, invalid handle). With `regular_files_only`, an input.txt or output.txt
// that is not a regular file (a FIFO, a device, a socket), on which heron would wait for ever, read without
// end or write elsewhere, is refused before anything is read from or written to it, and so is an output.txt
// that is a link (to anything): the run ends as on a device not ready (error 21). POSIX only: Windows has
// no folder descriptors to open names relative to.
Outcome run_in_folder_at(int folder_descriptor, bool regular_files_only = false) noexcept;

// Holds a file the caller opened (by its descriptor) as a run holds its files: held for writing, as a run
// holds its output.txt, no run can open the same file, by any name or link: it fails as against a file
// another program holds (error 32, sharing violation) and neither reads nor writes it; held for reading, as
// a run holds its input.txt, runs may read it but none may write it. The hold lasts while the descriptor
// stays open. False when another open holds the file against this one already (a run, or another program
// keeping the same rules), or the descriptor is not open. A character device, or a file system without
// locks, is not held, and that is true as well. (On Windows the system's share modes do this.)
bool hold_file(int descriptor, bool for_writing = true) noexcept;

// For a thread that runs many cases in folders: while one lives, SIGPIPE and SIGXFSZ stay blocked on the
// calling thread, and its runs leave out the blocking of the two around each write (two system calls a write)
// that keeps a failed write (a pipe nobody reads, a file past its size limit) from ending the process. A
// failed write still ends its case with its error code only: the signal it raised is taken off the thread's
// pending set. Ending it unblocks what it blocked. Made and ended on one thread, which keeps both blocked
// meanwhile; they nest.
class WriteSignalsBlocked {
 public:
  WriteSignalsBlocked() noexcept;
  ~WriteSignalsBlocked();
  WriteSignalsBlocked(const WriteSignalsBlocked&) = delete;
  WriteSignalsBlocked& operator=(const WriteSignalsBlocked&) = delete;
};
#endif

// The library's version, "MAJOR.MINOR.PATCH".
const char* version() noexcept;

}  // namespace heron
