// The exact settling of a square root near a rounding boundary (see
// integer_root.h).
#include "x87/integer_root.h"

namespace heron::x87::detail {

namespace {

U128 sub128(U128 a, U128 b) {
  return {a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo};
}
U128 add128(U128 a, U128 b) {
  return {a.hi + b.hi + (a.lo + b.lo < a.lo), a.lo + b.lo};
}

}  // namespace

RoundedRoot settle_root(std::uint64_t hi, std::uint64_t lo, std::uint64_t s) {
  // With r = n - s^2: the root rounds up when r > s (n >= (s + 1/2)^2) and
  // down when r + s <= 0 (n < (s - 1/2)^2).
  const U128 r = sub128({hi, lo}, multiply_64x64(s, s));
  const std::int64_t r_hi = static_cast<std::int64_t>(r.hi);
  const bool up = r_hi > 0 || (r_hi == 0 && r.lo > s);
  const U128 r_plus = add128(r, {0, s});
  const bool down = static_cast<std::int64_t>(r_plus.hi) < 0 || (r_plus.hi == 0 && r_plus.lo == 0);
  // Exact when nothing remains after taking 2 s + 1 for a step up, or giving
  // back 2 s - 1 for a step down (s >= 2^63, so 2 s has a bit 64).
  U128 rest = r;
  if (up) rest = sub128(r, {s >> 63, (s << 1) | 1});
  if (down) rest = add128(r, {s >> 63, (s << 1) - 1});
  return {s + up - down, (rest.hi | rest.lo) == 0};
}

}  // namespace heron::x87::detail
