// x x 10^n in at most three table steps. The order (small factor, then
// middle, then large) and the true division for negative n fix the roundings
// the legacy results carry, so neither may be changed.
#include "realconv/constants.h"
#include "realconv/realconv.h"

namespace heron::realconv {

Extended scale_by_pow10(Extended x, std::int32_t n) {
  if (n == 0) return x;
  if (n >= detail::exponent_limit) return x87::positive_infinity;
  if (n <= -detail::exponent_limit) return x87::positive_zero;

  const bool up = n > 0;
  const std::int32_t m = up ? n : -n;
  auto step = [up](Extended v, Extended power) {
    return up ? x87::multiply(v, power) : x87::divide(v, power);
  };

  x = step(x, pow10_step1[m % 32]);  // entry 0 (the factor 1) included
  if (m >= 32) {
    const std::int32_t j = (m / 32) % 16;
    if (j != 0) x = step(x, pow10_step32[j - 1]);
  }
  if (m >= 512) x = step(x, pow10_step512[m / 512 - 1]);
  return x;
}

}  // namespace heron::realconv
