/*
 * Provides a unique directory under /tmp that lives as long as its TempDir object and is deleted
 * with its contents on destruction, plus helpers that create, read and look up files by path.
 */
#include "temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace heron::test {

TempDir::TempDir() {
  char pattern[] = "/tmp/heron-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // FTW_DEPTH visits entries before their directory, so each directory is empty by the time it is
  // removed, and FTW_PHYS removes a link itself, not its target.
  nftw(
      path_.c_str(),
      [](const char* p, const struct stat*, int, FTW*) {
        chmod(p, 0700);  // directories made unreadable by a test
        return remove(p);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

void write_bytes(const std::string& path, const std::string& bytes, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write " + path);
  }
  close(fd);
  // The mode given to open applies only when the file is created and is reduced by the umask, so
  // chmod sets it exactly, even on an existing file.
  chmod(path.c_str(), mode);
}

std::string read_bytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return out;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace heron::test
