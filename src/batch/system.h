// The few operating-system services heron-batch needs beyond the library:
// descriptors for its own files and standard streams, terminal detection and
// the system's wording of an error. One file with a POSIX and a Windows branch,
// so the rest of the tool is plain C++.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace heron::batch::sys {

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// Standard streams in binary mode (a CR is part of a case, LF ends a line on
// every system); a closed standard stream opened on the null device, so that
// no file opened later takes its number and receives what was meant for it;
// writes to a closed pipe or beyond the file-size limit reported as errors
// rather than signals that end the process.
void prepare_standard_streams();

// A failed allocation or thread start, on any thread (std::bad_alloc or
// std::system_error left uncaught, or the runtime unable to allocate either),
// ends the process with a message on standard error and status 1, never an
// abort. Installed once, first thing in main.
void end_failed_allocations_with_a_message();

// The error of a file another program holds under heron's sharing rules.
inline constexpr int error_in_use = -32;
// The error of a file to write that is, or may be, a file of a case.
inline constexpr int error_case_file = -33;

// A descriptor, or -1 with the system's error number in `error`. Each file is
// held as heron holds its own: one read as heron holds input.txt (no run
// writes it meanwhile), one created for writing as heron holds output.txt
// (no case can open it while it is open here: error 32), and cut only once
// held. One that another program holds against it is refused with
// error_in_use, and left as it was.
[[nodiscard]] int open_for_reading(const char* path, int& error);
// The same for the file `file` of a folder held as `folder` (a descriptor;
// on Windows -1, and the folder's `name` is used), which must be a regular
// file: a FIFO, device or socket is not waited on but refused with
// `not_regular` set (and `error` 0), and so is a link unless `follow_link`.
[[nodiscard]] int open_regular_in(const char* name, int folder, const char* file, bool follow_link,
                                  int& error, bool& not_regular);
// `cases_under`: the tops of the trees whose case files it must not be; one
// that is, or may be, one of them (may_be_case_file) is refused with
// error_case_file, asked by its path before the open (so none is made) and
// again of the file opened before it is cut (so none swapped in between is).
[[nodiscard]] int create_for_writing(const char* path, int& error,
                                     const std::vector<std::string>& cases_under = {});
// Standard output, when it is a file, held the same way for the rest of the
// run, so no case writes into it through a link.
void hold_standard_output();
void close_descriptor(int descriptor);

// Wakes a reader blocked on its input once the run has stopped (the output
// failed on another thread), so the run ends without waiting for input that
// may never come. Where the system has no such wait, reads are not woken.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  void raise();
  [[nodiscard]] int descriptor() const { return read_end_; }

 private:
  int read_end_ = -1, write_end_ = -1;
};

// As many bytes as are ready (at least one, blocking until then); 0 at the
// end, or once `stop` (if given) is raised; -1 with `error` on failure. A
// short count means the writer is slower than we are, which is when a batch
// goes out early.
[[nodiscard]] long read_some(int descriptor, char* buffer, std::size_t size, int& error,
                             const StopSignal* stop = nullptr);
// All bytes or false with `error`.
[[nodiscard]] bool write_all(int descriptor, const char* bytes, std::size_t size, int& error);
// The same for whole lines: when a write to a regular file fails partway,
// the file is cut back to the end of its last whole line, so that no output
// ends mid-line.
[[nodiscard]] bool write_lines(int descriptor, const char* bytes, std::size_t size, int& error);

// True when both descriptors are the same regular file (device and inode):
// a file read while it is written grows without end.
[[nodiscard]] bool same_regular_file(int first, int second);

// Whether writing `file` could write a file of a case under one of `tops`:
// it is, or its open would create, an input.txt or output.txt in a folder at
// or under a top (links followed, as the open follows them), or it is a
// regular file with other names (hard links) that could be one. With
// `opened` (a descriptor of it, else -1), the file that descriptor holds is
// asked, by the name the system gives it where it can. Windows: false (its
// sharing rules refuse a case's open of the report anyway).
[[nodiscard]] bool may_be_case_file(const std::string& file, int opened,
                                    const std::vector<std::string>& tops);

[[nodiscard]] bool is_terminal(int descriptor);
// The system's reason for an error number ("No such file or directory").
[[nodiscard]] std::string error_text(int error);

}  // namespace heron::batch::sys
