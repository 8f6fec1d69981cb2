#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/injection.h"

namespace heron::platform {

// An injected failure still closes the handle, as a failing close releases
// it on the other platforms, and then reports the armed code.
bool close_handle(Handle handle) {
  const CallKind kind =
      win32::forget_output_handle(handle) ? CallKind::close_output : CallKind::close_input;
  const std::uint32_t injected = detail::take_injected_failure(kind);
  const bool closed = CloseHandle(win32::to_system(handle)) != FALSE;
  if (injected != 0) return win32::fail(injected);
  return closed;
}

}  // namespace heron::platform
