#include "platform/platform.h"
#include "platform/win32/handle.h"

namespace heron::platform {

bool close_handle(Handle handle) { return CloseHandle(win32::to_system(handle)) != FALSE; }

}  // namespace heron::platform
