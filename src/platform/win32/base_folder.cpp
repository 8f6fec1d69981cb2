// The base folder of a thread's file names: kept as text and put before each
// name that create_file opens (see win32/base_folder.h).
#include <cstring>

#include "platform/platform.h"
#include "platform/win32/base_folder.h"

namespace heron::platform {
namespace {

thread_local char base_folder[win32::path_size] = {};
thread_local bool base_too_long = false;

}  // namespace

void set_base_folder(const char* folder) {
  base_folder[0] = '\0';
  base_too_long = false;
  if (folder == nullptr) return;
  const std::size_t length = strnlen(folder, win32::path_size);
  if (length >= win32::path_size) {
    base_too_long = true;
    return;
  }
  std::memcpy(base_folder, folder, length + 1);
}

bool win32::name_in_base_folder(const char* name, char (&path)[path_size]) {
  if (base_too_long) return false;
  const std::size_t folder_length = std::strlen(base_folder);
  const std::size_t name_length = strnlen(name, path_size);
  if (folder_length == 0) {
    if (name_length >= path_size) return false;
    std::memcpy(path, name, name_length + 1);
    return true;
  }
  const bool separated = base_folder[folder_length - 1] == '\\' || base_folder[folder_length - 1] == '/';
  const std::size_t total = folder_length + (separated ? 0 : 1) + name_length;
  if (total >= path_size) return false;
  std::memcpy(path, base_folder, folder_length);
  std::size_t at = folder_length;
  if (!separated) path[at++] = '\\';
  std::memcpy(path + at, name, name_length + 1);
  return true;
}

}  // namespace heron::platform
