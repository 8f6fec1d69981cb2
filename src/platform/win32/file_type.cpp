#include "platform/platform.h"
#include "platform/win32/handle.h"

namespace heron::platform {

// FILE_TYPE_REMOTE and any future type count as disk files: the channels
// tell only character devices and unknown handles apart from the rest.
FileType get_file_type(Handle handle) {
  switch (GetFileType(win32::to_system(handle))) {
    case FILE_TYPE_UNKNOWN: return FileType::unknown;
    case FILE_TYPE_CHAR: return FileType::character;
    case FILE_TYPE_PIPE: return FileType::pipe;
    default: return FileType::disk;
  }
}

}  // namespace heron::platform
