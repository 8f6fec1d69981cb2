// A test seam: make the Nth call of one kind fail with a chosen Windows error
// code, to drive the failure paths of the text channels and of the run that
// no real file system produces on demand. Reached only by calling these
// functions (no environment variable, argument or file arms it), so heron's
// own behaviour cannot be changed from outside. Not thread-safe: arm it
// while no other thread uses the platform layer.
#pragma once

#include <cstdint>

namespace heron::platform {

enum class CallKind : std::uint32_t {
  open_input,    // create_file with Access::read
  read,          // read_file
  close_input,   // close_handle of a handle opened for reading
  open_output,   // create_file with Access::write
  write,         // write_file (any handle, the standard ones included)
  close_output,  // close_handle of a handle opened for writing
};
inline constexpr std::uint32_t call_kind_count = 6;

// Counting starts afresh for `kind`: its `nth` call from now (1 = the next)
// fails with `code` (non-zero) and the calls after it run normally again.
// nth = 0 disarms the kind. A failed open opens nothing; a failed read or
// write transfers nothing; a failed close still releases the descriptor
// (as a failing close does on POSIX) but reports `code`.
void inject_failure(CallKind kind, std::uint32_t nth, std::uint32_t code);
// Disarms every kind.
void clear_injected_failures();

// Moments inside a call at which a test may act while the call is under way
// (start another run, raise a signal), so that a race or a signal lands in
// exactly one place instead of wherever timing puts it.
enum class Moment : std::uint32_t {
  entered,  // any call: it has begun and done nothing yet
  opened,   // create_file (POSIX): the file is open, its share lock not yet taken
  closed,   // close_handle (POSIX): the descriptor is closed, the call not yet returned
};
using MomentHook = void (*)(CallKind kind, Moment moment);
// `hook` is called at every moment of every call from now on; nullptr
// removes it. Called in whatever context the call runs in.
void set_moment_hook(MomentHook hook);

}  // namespace heron::platform
