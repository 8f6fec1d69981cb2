// The descriptors create_file opened: their access and file type, so that a
// run's get_file_type and close_handle make no system call of their own.
// Atomic bytes: async-signal-safe, and safe when threads open files at once.
#include <atomic>
#include <cstdint>

#include "platform/posix/posix_internal.h"

namespace heron::platform::posix {
namespace {

// A run holds at most two files, which take the lowest free descriptors; one
// beyond the table is simply asked about again.
constexpr int table_size = 64;
constexpr std::uint8_t known_bit = 0x80;
constexpr std::uint8_t writing_bit = 0x40;
std::atomic<std::uint8_t> table[table_size] = {};

}  // namespace

void remember_handle(int fd, bool writing, FileType type) {
  if (fd < 0 || fd >= table_size) return;
  const auto entry = static_cast<std::uint8_t>(known_bit | (writing ? writing_bit : 0) |
                                               static_cast<std::uint8_t>(type));
  table[fd].store(entry, std::memory_order_relaxed);
}

void forget_handle(int fd) {
  if (fd >= 0 && fd < table_size) table[fd].store(0, std::memory_order_relaxed);
}

Known known_handle(int fd) {
  if (fd < 0 || fd >= table_size) return Known{false, false, FileType::unknown};
  const std::uint8_t entry = table[fd].load(std::memory_order_relaxed);
  return Known{(entry & known_bit) != 0, (entry & writing_bit) != 0,
               static_cast<FileType>(entry & 0x3)};
}

}  // namespace heron::platform::posix
