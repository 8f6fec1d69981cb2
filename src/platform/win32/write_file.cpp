#include "platform/platform.h"
#include "platform/win32/handle.h"

namespace heron::platform {

bool write_file(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t* done) {
  DWORD written = 0;
  const BOOL ok = WriteFile(win32::to_system(handle), buffer, count, &written, nullptr);
  *done = written;
  return ok != FALSE;
}

}  // namespace heron::platform
