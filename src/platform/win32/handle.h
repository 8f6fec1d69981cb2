// Between the channels' 32-bit handle values and the system's HANDLE.
// 64-bit Windows keeps every handle value within 32 significant bits and
// defines its 32-bit form as the truncation, its 64-bit form as the sign
// extension (this is how 32- and 64-bit processes share handles), so both
// directions are exact, INVALID_HANDLE_VALUE (-1) included.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace heron::platform::win32 {

inline Handle from_system(HANDLE handle) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}

inline HANDLE to_system(Handle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}

}  // namespace heron::platform::win32
