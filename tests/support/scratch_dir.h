// A fresh folder per test, removed with everything in it afterwards, and
// small helpers to make and inspect files there. Portable (std::filesystem):
// the text-channel tests use it on every target, the end-to-end tests as the
// folder heron runs in.
#pragma once

#include <optional>
#include <string>

namespace heron::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The file `name` in this folder (see write_bytes).
  void write(const std::string& name, const std::string& bytes, unsigned mode = 0644) const;
  // Its contents when it is a regular file (a device such as /dev/full would
  // read for ever), else nullopt.
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::string path_;
};

// `mode` is a POSIX permission mask; on Windows only its owner-write bit
// counts (clear: the file is read-only).
void write_bytes(const std::string& path, const std::string& bytes, unsigned mode = 0644);
std::string read_bytes(const std::string& path);  // "<missing>" when it does not exist
bool exists(const std::string& path);             // a symbolic link is not followed

}  // namespace heron::test
