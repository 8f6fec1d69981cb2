// One step of scale_to_unit and the whole loop for a normal value (internal
// to realconv), inline so that render_real keeps the value in registers.
#pragma once

#include <cstdint>

#include "realconv/pow10_division.h"
#include "realconv/realconv.h"

namespace heron::realconv::detail {

// scale_by_pow10(x, -k1), the loop's step. For 1 <= k1 <= 31 that is one
// division by pow10_step1[k1] (the other two tables are skipped below 32);
// for a normal x and k1 <= 27 the division by reciprocal gives its bits.
[[gnu::always_inline]] inline Extended scale_step(Extended x, std::int32_t k1) {
  if (k1 > 0 && k1 < pow10_step1_count) {
    if (x.is_normal() && k1 <= max_exact_pow10) return divide_by_pow10(x, k1);
    return x87::divide(x, pow10_step1[k1]);
  }
  return scale_by_pow10(x, -k1);
}

// scale_to_unit for a normal x, in place: x becomes y and k the decimal
// exponent. Each step leaves a normal value between about 1 and 20, so the
// loop's tests for zeros and specials never hold.
[[gnu::always_inline]] inline void scale_normal_to_unit(Extended& x, std::int32_t& k) {
  k = 0;
  for (;;) {
    const std::int32_t e = static_cast<std::int32_t>(x.exponent_field()) - Extended::exponent_bias;
    const std::int32_t k1 = (e * 19728) >> 16;
    if (k1 == 0) return;
    k += k1;
    x = scale_step(x, k1);
  }
}

}  // namespace heron::realconv::detail
