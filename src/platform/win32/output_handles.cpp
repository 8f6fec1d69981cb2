#include "platform/win32/handle.h"
#include "platform/win32/injection.h"

namespace heron::platform {
namespace {

// Output handles open at once: heron has one, a test a few. Should more be
// open, the extra ones count as input handles when closed.
constexpr int output_slots = 16;
Handle output_handles[output_slots] = {};
bool slot_used[output_slots] = {};

}  // namespace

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
