#include "batch/system.h"
#include "batch/exit_status.h"
#include "platform/retry.h"

#include <heron/heron.h>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace heron::batch::sys {

#ifdef _WIN32

void prepare_standard_streams() {
  _setmode(standard_input, _O_BINARY);
  _setmode(standard_output, _O_BINARY);
  _setmode(standard_error, _O_BINARY);
}

int open_for_reading(const char* path, int& error) {
  const int descriptor = _open(path, _O_RDONLY | _O_BINARY);
  if (descriptor < 0) error = errno;
  return descriptor;
}

int open_regular_in(const char* name, int, const char* file, bool, int& error,
                    bool& not_regular) {
  not_regular = false;
  std::string path = name;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += file;
  const int descriptor = open_for_reading(path.c_str(), error);
  if (descriptor < 0) return -1;
  struct _stat64 st;
  if (_fstat64(descriptor, &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) {
    _close(descriptor);
    not_regular = true;
    error = 0;
    return -1;
  }
  return descriptor;
}

int create_for_writing(const char* path, int& error, const std::vector<std::string>&) {
  const int descriptor =
      _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) error = errno;
  return descriptor;
}

void close_descriptor(int descriptor) { _close(descriptor); }

// The system's share modes hold standard output already: a case's open of
// the same file, which lets others only read, is refused while it is open
// for writing here.
void hold_standard_output() {}

StopSignal::StopSignal() = default;
StopSignal::~StopSignal() = default;
void StopSignal::raise() {}

long read_some(int descriptor, char* buffer, std::size_t size, int& error, const StopSignal*) {
  const unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
  const int got = _read(descriptor, buffer, count);
  if (got < 0) error = errno;
  return got;
}

bool write_all(int descriptor, const char* bytes, std::size_t size, int& error) {
  const std::size_t written = platform::transfer_whole(
      size, error,
      [&](std::size_t at, std::size_t left) {
        return _write(descriptor, bytes + at, left > INT_MAX ? INT_MAX : static_cast<unsigned>(left));
      },
      [] {});
  if (written < size && error == 0) error = ENOSPC;
  return written == size;
}

bool write_lines(int descriptor, const char* bytes, std::size_t size, int& error) {
  return write_all(descriptor, bytes, size, error);
}

bool same_regular_file(int, int) { return false; }

bool may_be_case_file(const std::string&, int, const std::vector<std::string>&) { return false; }

bool is_terminal(int descriptor) { return _isatty(descriptor) != 0; }

#else

void prepare_standard_streams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // open() takes the lowest free number: this one, as the lower are open.
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
      static_cast<void>(open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY));
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// A descriptor opened without waiting made blocking again, as reads and
// writes expect; closed on failure.
static bool blocking_again(int descriptor, int& error) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) return true;
  error = errno;
  close(descriptor);
  return false;
}

// Held as heron holds its input.txt: runs (this one's or another program's)
// may read it too, none may write it while it is read here; one that another
// program writes is refused (the descriptor closed, -1 returned).
static int held_for_reading(int descriptor, int& error) {
  if (!hold_file(descriptor, false)) {
    close(descriptor);
    error = error_in_use;
    return -1;
  }
  return descriptor;
}

int open_for_reading(const char* path, int& error) {
  const int descriptor = platform::retry_interrupted([&] { return open(path, O_RDONLY | O_CLOEXEC); });
  if (descriptor < 0) {
    error = errno;
    return -1;
  }
  return held_for_reading(descriptor, error);
}

// Opened without waiting (a FIFO's open would wait for a writer), checked to
// be a regular file, then made blocking again and held as above.
int open_regular_in(const char*, int folder, const char* file, bool follow_link, int& error,
                    bool& not_regular) {
  not_regular = false;
  const int descriptor = platform::retry_interrupted([&] {
    return openat(folder, file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW));
  });
  if (descriptor < 0) {
    error = errno;
    if (!follow_link && error == ELOOP) {  // a link, not followed
      error = 0;
      not_regular = true;
    }
    return -1;
  }
  struct stat st;
  if (fstat(descriptor, &st) != 0) {
    error = errno;
    close(descriptor);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = 0;
    not_regular = true;
    close(descriptor);
    return -1;
  }
  if (!blocking_again(descriptor, error)) return -1;
  return held_for_reading(descriptor, error);
}

// Held as heron holds its output.txt, and cut only once held: a case that
// reaches the file by any name is refused (error 32), and a file another
// program holds is left as it was.
// Opened without waiting, so a FIFO nobody reads is refused (ENXIO) rather
// than waited on for ever; then blocking again, as writes expect.
int create_for_writing(const char* path, int& error, const std::vector<std::string>& cases_under) {
  if (!cases_under.empty() && may_be_case_file(path, -1, cases_under)) {
    error = error_case_file;
    return -1;
  }
  const int descriptor = platform::retry_interrupted(
      [&] { return open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666); });
  if (descriptor < 0) {
    error = errno;
    return -1;
  }
  if (!blocking_again(descriptor, error)) return -1;
  error = hold_file(descriptor) ? 0 : error_in_use;
  if (error == 0 && !cases_under.empty() && may_be_case_file(path, descriptor, cases_under)) {
    error = error_case_file;
  }
  if (error == 0) {
    struct stat st;
    if (fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(descriptor, 0) != 0) error = errno;
  }
  if (error != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

void hold_standard_output() {
  struct stat st;
  if (fstat(standard_output, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // A description of our own, where the system can give one: the hold then
  // ends with this process, even if the shell's description lives on.
  int held = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  struct stat reopened;
  if (held < 0 || fstat(held, &reopened) != 0 || reopened.st_ino != st.st_ino ||
      reopened.st_dev != st.st_dev) {
    if (held >= 0) close(held);
    held = standard_output;
  }
  // Held by another already (the report named as standard output): that
  // hold serves, and the summary is written as ever.
  static_cast<void>(hold_file(held));
}

void close_descriptor(int descriptor) { close(descriptor); }

StopSignal::StopSignal() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_end_ = ends[0];
    write_end_ = ends[1];
  }
}

StopSignal::~StopSignal() {
  if (read_end_ >= 0) close(read_end_);
  if (write_end_ >= 0) close(write_end_);
}

void StopSignal::raise() {
  const char byte = 0;
  if (write_end_ >= 0) static_cast<void>(write(write_end_, &byte, 1));
}

long read_some(int descriptor, char* buffer, std::size_t size, int& error, const StopSignal* stop) {
  if (stop != nullptr && stop->descriptor() >= 0) {
    pollfd waits[2] = {{descriptor, POLLIN, 0}, {stop->descriptor(), POLLIN, 0}};
    // A failed poll leaves the read below to say what is wrong.
    static_cast<void>(platform::retry_interrupted([&] { return poll(waits, 2, -1); }));
    if (waits[1].revents != 0) return 0;
  }
  const ssize_t got = platform::retry_interrupted([&] { return read(descriptor, buffer, size); });
  if (got < 0) error = errno;
  return static_cast<long>(got);
}

// A standard stream left non-blocking by another program waits for room.
static std::size_t write_whole(int descriptor, const char* bytes, std::size_t size, int& error) {
  const std::size_t written = platform::transfer_whole(
      size, error,
      [&](std::size_t at, std::size_t left) { return write(descriptor, bytes + at, left); },
      [&] {
        pollfd room{descriptor, POLLOUT, 0};
        poll(&room, 1, -1);
      });
  if (written < size && error == 0) error = ENOSPC;
  return written;
}

bool write_all(int descriptor, const char* bytes, std::size_t size, int& error) {
  return write_whole(descriptor, bytes, size, error) == size;
}

bool write_lines(int descriptor, const char* bytes, std::size_t size, int& error) {
  const std::size_t written = write_whole(descriptor, bytes, size, error);
  if (written == size) return true;
  // Cut a regular file back to the end of its last whole line (lines
  // before this write are whole: each write is of whole lines).
  std::size_t whole = written;
  while (whole > 0 && bytes[whole - 1] != '\n') --whole;
  struct stat status {};
  if (written > whole && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t end = lseek(descriptor, 0, SEEK_CUR);
    if (end >= 0) {
      static_cast<void>(ftruncate(descriptor, end - static_cast<off_t>(written - whole)));
      static_cast<void>(lseek(descriptor, end - static_cast<off_t>(written - whole), SEEK_SET));
    }
  }
  return false;
}

bool same_regular_file(int first, int second) {
  struct stat a {}, b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && S_ISREG(a.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path with every link resolved; for a file not there yet, its folder's.
static bool resolved(const std::string& path, std::string& out) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) != nullptr) {
    out = buffer;
    return true;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0));
  if (realpath(folder.c_str(), buffer) == nullptr) return false;
  out = buffer;
  if (out.back() != '/') out += '/';
  out += path.substr(slash == std::string::npos ? 0 : slash + 1);
  return true;
}

bool may_be_case_file(const std::string& file, int opened, const std::vector<std::string>& tops) {
  struct stat st;
  const int asked = opened >= 0 ? fstat(opened, &st) : stat(file.c_str(), &st);
  if (asked == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) return true;
  std::string path;
  // The opened file's own name, whatever was swapped in after the open.
  char own[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(opened);
  const ssize_t length = opened >= 0 ? readlink(link.c_str(), own, sizeof own - 1) : -1;
  if (length > 0 && own[0] == '/') {
    path.assign(own, static_cast<std::size_t>(length));
  } else if (!resolved(file, path)) {
    return false;  // its open fails and says why
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash + 1);
  if (name != "input.txt" && name != "output.txt") return false;
  const std::string folder = path.substr(0, slash + 1);  // with its '/'
  for (const std::string& top : tops) {
    std::string root;
    if (!resolved(top, root)) continue;
    if (root.back() != '/') root += '/';
    if (folder.starts_with(root)) return true;
  }
  return false;
}

bool is_terminal(int descriptor) { return isatty(descriptor) != 0; }

#endif

// The message is made without allocating; nothing is flushed on the way out
// (every write of the tool is of whole lines, so what was written stays whole).
[[noreturn]] static void end_without_room() {
  // With no exception at hand, the runtime could not even allocate one.
  const char* what = "out of memory";
  try {
    if (const std::exception_ptr thrown = std::current_exception()) std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error& error) {
    what = error.code() == std::errc::resource_unavailable_try_again
               ? "cannot start a thread: out of resources"
               : "cannot start a thread";
  } catch (...) {
    what = "ended by an error of its own";
  }
  constexpr std::string_view name = "heron-batch: ";
  int ignored = 0;
  static_cast<void>(write_all(standard_error, name.data(), name.size(), ignored));
  static_cast<void>(write_all(standard_error, what, std::strlen(what), ignored));
  static_cast<void>(write_all(standard_error, "\n", 1, ignored));
  std::_Exit(exit_no_room);
}


void end_failed_allocations_with_a_message() {
  std::set_terminate(end_without_room);
}

std::string error_text(int error) {
  if (error == error_in_use) return "another program holds it (sharing violation)";
  if (error == error_case_file) return "it is, or by another name may be, a file of a case of the tree";
  return std::strerror(error);
}

}  // namespace heron::batch::sys
