/*
 * Gives each test its own uniquely named directory under the system temp directory, with helpers
 * to write and read whole files by name and to check whether a path exists. The destructor first
 * restores owner permissions throughout the tree, then removes it, ignoring any error.
 */
#include "scratch_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace heron::test {
namespace {

// A test may leave a directory unreadable or a file read-only: every entry is
// made the owner's again before its folder is listed and emptied.
void make_removable(const fs::path& path) {
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(path, ignored);
  // fs::permissions follows links, so a symlink is skipped to leave its target untouched and to
  // keep the walk inside the directory.
  if (fs::is_symlink(status)) return;
  // Owner read, write and search are added before listing, so a directory a test made unreadable
  // can still be walked and emptied.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  if (!fs::is_directory(status)) return;
  for (fs::directory_iterator entry(path, ignored), end; !ignored && entry != end;
       entry.increment(ignored)) {
    make_removable(entry->path());
  }
}

}  // namespace

ScratchDir::ScratchDir() {
  // Names already taken, by this process or another, are drawn again.
  std::random_device seed;
  // Two random_device draws are mixed with the clock so separate processes are unlikely to draw
  // the same names.
  std::mt19937_64 draw(
      (std::uint64_t{seed()} << 32) ^ seed() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("heron-test-" + std::to_string(draw()));
    std::error_code error;
    // create_directory returns false for a name that already exists; any failure just draws again,
    // and after 100 tries the constructor throws.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory in " + base.string());
}

ScratchDir::~ScratchDir() {
  // Files a test left open cannot go on Windows; they are left behind.
  std::error_code ignored;
  make_removable(path_);
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes, unsigned mode) const {
  write_bytes(file(name), bytes, mode);
}

std::optional<std::string> ScratchDir::read(const std::string& name) const {
  std::error_code ignored;
  // A missing or non-regular file gives nullopt, which keeps it apart from an existing empty file.
  if (!fs::is_regular_file(file(name), ignored)) return std::nullopt;
  std::ifstream in(file(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes, unsigned mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  }
  // The inner block has already closed the stream, so a read-only mode such as 0444 cannot stop
  // the write; bits outside the permission mask are dropped.
  fs::permissions(path, static_cast<fs::perms>(mode) & fs::perms::mask);
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives a marker text rather than an exception, so it can appear in a failure
  // message.
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status makes a dangling link count as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

}  // namespace heron::test
