// The Windows side of the failure-injection seam (platform/fault_injection.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/injection_counter.h"
#include "platform/platform.h"

namespace heron::platform::win32 {

// The system cannot say cheaply whether a handle was opened for writing, and
// a close is counted as close_input or close_output by that; create_file
// notes its output handles here and close_handle asks (and forgets).
void note_output_handle(Handle handle);
bool forget_output_handle(Handle handle);

// SetLastError(code) and the failure value of the calling function.
inline bool fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

}  // namespace heron::platform::win32
