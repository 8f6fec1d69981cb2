// A folder's name, put before the names create_file opens: in a fixed
// buffer of the system's path limit, as the legacy run's names were.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace heron::platform::win32 {

inline constexpr std::size_t path_size = sizeof(Folder{}.path);  // MAX_PATH, the NUL included

// The name as the system opens it: the folder (none: the current directory),
// a separator and `name`. false when that does not fit path_size.
bool name_in_folder(const Folder* folder, const char* name, char (&path)[path_size]);

}  // namespace heron::platform::win32
