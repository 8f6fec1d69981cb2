#include "platform/platform.h"
#include "platform/win32/handle.h"

namespace heron::platform {

// The system's own codes: no mapping is needed on the platform they come from.
std::uint32_t last_error() { return GetLastError(); }

}  // namespace heron::platform
