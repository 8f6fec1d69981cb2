#include "platform/platform.h"
#include "platform/win32/handle.h"

namespace heron::platform {

// The access and disposition values are the system's own constants, so they
// pass through unchanged; the share mode lets others read, never write.
Handle create_file(const char* name, Access access, Disposition disposition) {
  const HANDLE handle =
      CreateFileA(name, static_cast<DWORD>(access), FILE_SHARE_READ, nullptr,
                  static_cast<DWORD>(disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
  return win32::from_system(handle);
}

}  // namespace heron::platform
