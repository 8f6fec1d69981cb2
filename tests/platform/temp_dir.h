// A fresh directory per test, removed with everything in it afterwards, and
// small helpers to make and inspect files there. Portable (std::filesystem):
// the text-channel tests use them on every target.
#pragma once

#include <string>

namespace heron::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// `mode` is a POSIX permission mask; on Windows only its owner-write bit
// counts (clear: the file is read-only).
void write_bytes(const std::string& path, const std::string& bytes, unsigned mode = 0644);
std::string read_bytes(const std::string& path);  // "<missing>" when it does not exist
bool exists(const std::string& path);              // a symbolic link is not followed

}  // namespace heron::test
