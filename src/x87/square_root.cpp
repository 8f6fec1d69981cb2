// FSQRT: the 64-bit integer square root of the significand scaled to 128
// bits, found by a reciprocal-square-root estimate refined by Newton steps
// and corrected exactly against the remainder, so the result is the
// correctly rounded root. A root is never tiny, never overflows and never
// lies exactly halfway between two representable values.
#include <array>

#include "x87/internal.h"
#include "x87/wide.h"

namespace heron::x87 {

using namespace detail;

namespace {

constexpr std::uint64_t integer_sqrt(std::uint64_t n) {
  std::uint64_t r = 0;
  for (std::uint64_t bit = 1ull << 62; bit != 0; bit >>= 2) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// Estimates of 1/sqrt(m) for m in [1/4, 1), taken at the midpoint of each of
// 192 intervals of width 1/256 (indexed by the top eight bits of m), as fixed
// point with 30 fraction bits: sqrt(2^60 / m) = sqrt(2^69 / (2i + 1)).
constexpr std::array<std::uint32_t, 192> make_rsqrt_table() {
  std::array<std::uint32_t, 192> t{};
  for (int i = 64; i < 256; ++i)
    t[i - 64] = static_cast<std::uint32_t>(integer_sqrt((1ull << 63) / (2 * i + 1) << 6));
  return t;
}
constexpr std::array<std::uint32_t, 192> rsqrt_table = make_rsqrt_table();

std::uint64_t mul_hi(std::uint64_t a, std::uint64_t b) { return multiply_64x64(a, b).hi; }

// One Newton step for y ~ 1/sqrt(m): y' = y (3 - m y^2) / 2. x = m 2^64;
// y is held as y 2^62.
std::uint64_t rsqrt_step(std::uint64_t x, std::uint64_t y) {
  const std::uint64_t y2 = mul_hi(y, y);           // y^2 2^60
  const std::uint64_t my2 = mul_hi(x, y2);         // m y^2 2^60
  const std::uint64_t t = (3ull << 60) - my2;      // (3 - m y^2) 2^60
  return mul_hi(y, t) << 3;                        // y (3 - m y^2) / 2 2^62
}

struct Root {
  std::uint64_t root;  // floor(sqrt(n))
  U128 remainder;      // n - root^2, at most 2 root
};

U128 sub128(U128 a, U128 b) { return {a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo}; }
bool less128(U128 a, U128 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }

// floor(sqrt(n)) for n = hi:lo in [2^126, 2^128).
Root root_128(std::uint64_t hi, std::uint64_t lo) {
  std::uint64_t y = static_cast<std::uint64_t>(rsqrt_table[(hi >> 56) - 64]) << 32;
  y = rsqrt_step(hi, y);
  y = rsqrt_step(hi, y);
  y = rsqrt_step(hi, y);
  // sqrt(n) ~ sqrt(m) 2^64 = m y 2^64, a few units off (saturated at the top).
  const std::uint64_t t = mul_hi(hi, y);
  std::uint64_t q = t >= (1ull << 62) ? ~0ull : t << 2;
  const U128 n{hi, lo};
  U128 q2 = multiply_64x64(q, q);
  while (less128(n, q2)) {  // q too large
    --q;
    q2 = multiply_64x64(q, q);
  }
  U128 rem = sub128(n, q2);
  // q too small while (q + 1)^2 <= n, that is rem >= 2q + 1.
  while (less128({q >> 63, q << 1}, rem)) {
    rem = sub128(rem, {q >> 63, (q << 1) + 1});
    ++q;
  }
  return {q, rem};
}

Extended square_root_finite(Unpacked a) {
  // value = s 2^(E - bias - 63); scale s by 2^63 or 2^64 so the exponent
  // halves exactly and the root has 64 bits.
  const std::int32_t e = a.exponent - bias;
  const bool odd = (e & 1) != 0;
  const std::uint64_t hi = odd ? a.significand : a.significand >> 1;
  const std::uint64_t lo = odd ? 0 : a.significand << 63;
  const Root r = root_128(hi, lo);
  const std::int32_t exponent = (e >> 1) + bias;  // floor(e / 2)
  if (r.remainder.hi == 0 && r.remainder.lo == 0) return pack(false, exponent, r.root);
  raise(flag_inexact);
  // Round up when n >= (root + 1/2)^2, that is remainder > root (never equal).
  std::uint64_t root = r.root;
  if (r.remainder.hi != 0 || r.remainder.lo > root) ++root;  // never carries out: root < 2^64 - 1
  return pack(false, exponent, root);
}

[[gnu::noinline]] Extended square_root_special(Extended a) {
  const Class c = classify(a);
  if (c >= Class::quiet_nan) return propagate_nan(a);
  if (c == Class::zero) return a;  // sqrt(-0) = -0
  if (a.sign()) return invalid_result();
  if (c == Class::infinity) return a;
  raise(flag_denormal);
  return square_root_finite(unpack(a));
}

}  // namespace

Extended square_root(Extended a) {
  if (is_normal(a) && !a.sign()) [[likely]]
    return square_root_finite({a.exponent_field(), a.significand});
  return square_root_special(a);
}

}  // namespace heron::x87
