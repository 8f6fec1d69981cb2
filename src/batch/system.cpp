#include "batch/system.h"

#include <cerrno>
#include <climits>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_errors.h"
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

int create_for_writing(const char* path, int& error) {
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

long read_some(int descriptor, char* buffer, std::size_t size, int& error) {
  const unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
  const int got = _read(descriptor, buffer, count);
  if (got < 0) error = errno;
  return got;
}

bool write_all(int descriptor, const char* bytes, std::size_t size, int& error) {
  while (size > 0) {
    const unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int put = _write(descriptor, bytes, count);
    if (put <= 0) {
      error = put < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool is_terminal(int descriptor) { return _isatty(descriptor) != 0; }

#else

void prepare_standard_streams() { signal(SIGPIPE, SIG_IGN); }

int open_for_reading(const char* path, int& error) {
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) error = errno;
  return descriptor;
}

// Held as heron holds its output.txt, and cut only once held: a case that
// reaches the file by any name is refused (error 32), and a file another
// program holds is left as it was.
int create_for_writing(const char* path, int& error) {
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    error = errno;
    return -1;
  }
  const std::uint32_t held =
      platform::hold_file(static_cast<platform::Handle>(descriptor), platform::Access::write);
  error = held == platform::error_sharing_violation ? error_in_use : 0;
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
  platform::hold_file(static_cast<platform::Handle>(held), platform::Access::write);
}

void close_descriptor(int descriptor) { close(descriptor); }

long read_some(int descriptor, char* buffer, std::size_t size, int& error) {
  for (;;) {
    const ssize_t got = read(descriptor, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool write_all(int descriptor, const char* bytes, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t put = write(descriptor, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool is_terminal(int descriptor) { return isatty(descriptor) != 0; }

#endif

std::string error_text(int error) {
  if (error == error_in_use) return "another program holds it (sharing violation)";
  return std::strerror(error);
}

}  // namespace heron::batch::sys
