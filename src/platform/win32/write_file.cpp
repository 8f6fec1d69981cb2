/*
 * Writes to a handle through WriteFile, unless a failure injected for writes is pending; that
 * failure is taken and returned instead, and WriteFile is not called.
 */
#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/injection.h"

namespace heron::platform {

bool write_file(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t* done) {
  DWORD written = 0;
  if (done != nullptr) *done = 0;
  if (const std::uint32_t injected = detail::take_injected_failure(CallKind::write)) {
    return win32::fail(injected);
  }
  const BOOL ok = WriteFile(win32::to_system(handle), buffer, count, &written, nullptr);
  // The count WriteFile reported is stored whether or not the call succeeded.
  if (done != nullptr) *done = written;
  return ok != FALSE;
}

}  // namespace heron::platform
