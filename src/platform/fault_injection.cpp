/*
 * Keeps one armed slot per call kind in file-level state. inject_failure arms a slot and
 * take_injected_failure counts each call, returning the code on the chosen one. reach passes
 * moments to an optional test hook.
 */
#include "platform/fault_injection.h"

#include "platform/injection_counter.h"

namespace heron::platform {
namespace {

struct Armed {
  std::uint32_t nth;   // 0: not armed
  std::uint32_t seen;  // calls of this kind since it was armed
  std::uint32_t code;
};
Armed armed[call_kind_count] = {};
MomentHook moment_hook = nullptr;

}  // namespace

void inject_failure(CallKind kind, std::uint32_t nth, std::uint32_t code) {
  // A zero code stores nth 0, so the kind stays disarmed.
  armed[static_cast<std::uint32_t>(kind)] = Armed{code != 0 ? nth : 0, 0, code};
}

void clear_injected_failures() {
  for (Armed& a : armed) a = Armed{};
}

void set_moment_hook(MomentHook hook) { moment_hook = hook; }

void detail::reach(CallKind kind, Moment moment) {
  if (moment_hook != nullptr) moment_hook(kind, moment);
}

std::uint32_t detail::take_injected_failure(CallKind kind) {
  reach(kind, Moment::entered);
  Armed& a = armed[static_cast<std::uint32_t>(kind)];
  // With nth 2, the second call fails and later calls return 0 uncounted.
  if (a.nth == 0 || ++a.seen != a.nth) return 0;
  a.nth = 0;  // only the chosen call fails
  return a.code;
}

}  // namespace heron::platform
