/*
 * Gives callers the version string that the HERON_VERSION macro holds.
 */
#include "heron/heron.h"

namespace heron {

const char* version() noexcept { return HERON_VERSION; }

}  // namespace heron
