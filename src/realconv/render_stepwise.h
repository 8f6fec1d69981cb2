// The legacy rendering sequence, step by step (internal to realconv): the
// path render_real leaves to it, and the reference its fused path is tested
// against.
#pragma once

#include <cstdint>

#include "realconv/realconv.h"

namespace heron::realconv::detail {

inline constexpr std::int32_t max_decimals = 216;
// From 10^36 on (k > 35) the fixed form would need more than 37 integer digits.
inline constexpr std::int32_t max_fixed_exponent = 35;

// render_real, every step as the legacy sequence takes it.
std::uint32_t render_real_stepwise(Extended value, std::int32_t width, std::int32_t decimals,
                                   RealText& out);

// The fixed or scientific text of a value already scaled (as render_real
// scales it: only from 10 on); width at most 255, decimals 0 to 216.
std::uint32_t render_scaled(bool negative, UnitScaled scaled, std::int32_t width,
                            std::int32_t decimals, RealText& out);

}  // namespace heron::realconv::detail
