#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {
// Per thread, as GetLastError is (the system's own on Windows): read at once
// after the call that failed, so no case's code outlives its own call.
// Only failing calls set it.
thread_local std::uint32_t last_error_code = 0;
}  // namespace

std::uint32_t last_error() { return last_error_code; }

void posix::set_last_error(std::uint32_t code) { last_error_code = code; }

}  // namespace heron::platform
