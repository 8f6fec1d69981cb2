// Folders (platform.h) on Windows: kept as text and put before each name
// that create_file opens (see win32/base_folder.h).
#include <cstring>

#include "platform/platform.h"
#include "platform/win32/base_folder.h"

namespace heron::platform {

// A null name, or one of path_size bytes or more, leaves path empty; the latter also sets too_long
// so that name_in_folder refuses every name in this folder rather than opening in the current
// directory.
void open_folder(Folder& folder, const char* name) {
  folder.path[0] = '\0';
  folder.too_long = false;
  if (name == nullptr) return;
  const std::size_t length = strnlen(name, win32::path_size);
  if (length >= win32::path_size) {
    folder.too_long = true;
    return;
  }
  std::memcpy(folder.path, name, length + 1);
}

void close_folder(Folder& folder) { open_folder(folder, nullptr); }

bool win32::name_in_folder(const Folder* folder, const char* name, char (&path)[path_size]) {
  if (folder != nullptr && folder->too_long) return false;
  const char* base = folder != nullptr ? folder->path : "";
  const std::size_t folder_length = std::strlen(base);
  const std::size_t name_length = strnlen(name, path_size);
  // No folder, or an empty one, means the current directory: the name is copied alone.
  if (folder_length == 0) {
    if (name_length >= path_size) return false;
    std::memcpy(path, name, name_length + 1);
    return true;
  }
  // A separator is added only when the folder lacks one: "C:\data" and "a.txt" give 7 + 1 + 5 = 13
  // bytes; total must stay below path_size to leave room for the NUL.
  const bool separated = base[folder_length - 1] == '\\' || base[folder_length - 1] == '/';
  const std::size_t total = folder_length + (separated ? 0 : 1) + name_length;
  if (total >= path_size) return false;
  std::memcpy(path, base, folder_length);
  std::size_t at = folder_length;
  if (!separated) path[at++] = '\\';
  std::memcpy(path + at, name, name_length + 1);
  return true;
}

}  // namespace heron::platform
