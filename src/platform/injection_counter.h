// The counting half of the failure-injection seam, shared by every platform's
// calls: each call of a kind asks whether it is the one chosen to fail.
#pragma once

#include <cstdint>

#include "platform/fault_injection.h"

namespace heron::platform::detail {

// Counts one call of `kind`; the armed code when this is the call chosen by
// inject_failure, else 0. It is also the call's Moment::entered.
std::uint32_t take_injected_failure(CallKind kind);
// A call of `kind` reached `moment`: runs the test's hook, if one is set.
void reach(CallKind kind, Moment moment);

}  // namespace heron::platform::detail
