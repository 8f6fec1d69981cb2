/*
 * Reads from a handle through ReadFile, unless a failure injected for reads is pending; that
 * failure is taken and reported instead, and the handle is left untouched.
 */
#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/injection.h"

namespace heron::platform {

bool read_file(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* done) {
  DWORD read = 0;
  // Zeroed first so an injected failure reports no bytes read.
  if (done != nullptr) *done = 0;
  if (const std::uint32_t injected = detail::take_injected_failure(CallKind::read)) {
    return win32::fail(injected);
  }
  const BOOL ok = ReadFile(win32::to_system(handle), buffer, count, &read, nullptr);
  if (done != nullptr) *done = read;
  return ok != FALSE;
}

}  // namespace heron::platform
