// The portable double-word helpers (for targets without a 128-bit integer)
// against the native ones.
#include "x87/wide.h"

#include <gtest/gtest.h>

#include <random>

namespace heron::x87::detail {
namespace {

#if HERON_X87_INT128
TEST(X87Wide, PortableMultiplyAndDivideMatchNative) {
  std::mt19937_64 rng(64);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t a = rng(), b = rng();
    if (i % 4 == 1) a >>= rng() % 64;
    if (i % 4 == 2) b = ~0ull - (rng() % 3);
    const U128 p = multiply_64x64_portable(a, b), q = multiply_64x64(a, b);
    ASSERT_EQ(p.hi, q.hi);
    ASSERT_EQ(p.lo, q.lo);
    // Division needs hi < d.
    std::uint64_t d = b | 1, hi = a % d, lo = rng();
    if (i % 8 == 3) d >>= rng() % 63;
    if (d == 0) d = 1;
    hi %= d;
    std::uint64_t r1, r2;
    ASSERT_EQ(divide_128by64_portable(hi, lo, d, r1), divide_128by64(hi, lo, d, r2))
        << hi << ":" << lo << " / " << d;
    ASSERT_EQ(r1, r2);
  }
}
#else
TEST(X87Wide, PortableMultiplyAndDivideMatchNative) {
  GTEST_SKIP() << "no 128-bit integer";
}
#endif

}  // namespace
}  // namespace heron::x87::detail
