#include "platform/fault_injection.h"

#include "platform/win32/handle.h"
#include "platform/win32/injection.h"

namespace heron::platform {
namespace {

struct Armed {
  std::uint32_t nth;   // 0: not armed
  std::uint32_t seen;  // calls of this kind since it was armed
  std::uint32_t code;
};
Armed armed[call_kind_count] = {};

// Output handles open at once: heron has one, a test a few. Should more be
// open, the extra ones count as input handles when closed.
constexpr int output_slots = 16;
Handle output_handles[output_slots] = {};
bool slot_used[output_slots] = {};

}  // namespace

void inject_failure(CallKind kind, std::uint32_t nth, std::uint32_t code) {
  armed[static_cast<std::uint32_t>(kind)] = Armed{code != 0 ? nth : 0, 0, code};
}

void clear_injected_failures() {
  for (Armed& a : armed) a = Armed{};
}

std::uint32_t win32::take_injected_failure(CallKind kind) {
  Armed& a = armed[static_cast<std::uint32_t>(kind)];
  if (a.nth == 0 || ++a.seen != a.nth) return 0;
  a.nth = 0;  // only the chosen call fails
  return a.code;
}

void win32::note_output_handle(Handle handle) {
  for (int i = 0; i < output_slots; ++i) {
    if (!slot_used[i]) {
      slot_used[i] = true;
      output_handles[i] = handle;
      return;
    }
  }
}

bool win32::forget_output_handle(Handle handle) {
  for (int i = 0; i < output_slots; ++i) {
    if (slot_used[i] && output_handles[i] == handle) {
      slot_used[i] = false;
      return true;
    }
  }
  return false;
}

}  // namespace heron::platform
