/*
 * Maps the platform's standard-handle, no-op handle-reopen and exit requests onto the Win32 calls.
 */
#include "platform/platform.h"
#include "platform/win32/handle.h"

namespace heron::platform {

Handle get_std_handle(StdHandle which) {
  // Anything other than output or error yields standard input.
  DWORD id = STD_INPUT_HANDLE;
  if (which == StdHandle::output) id = STD_OUTPUT_HANDLE;
  if (which == StdHandle::error) id = STD_ERROR_HANDLE;
  return win32::from_system(GetStdHandle(id));
}

void open_missing_standard_handles() {}

void exit_process(std::uint32_t status) {
  ExitProcess(status);
}

}  // namespace heron::platform
