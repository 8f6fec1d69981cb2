#include "platform/platform.h"
#include "platform/win32/handle.h"

namespace heron::platform {

bool read_file(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* done) {
  DWORD read = 0;
  const BOOL ok = ReadFile(win32::to_system(handle), buffer, count, &read, nullptr);
  *done = read;
  return ok != FALSE;
}

}  // namespace heron::platform
