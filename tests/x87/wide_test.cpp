// The portable double-word helpers (for targets without a 128-bit integer)
// and the division by a reciprocal against the native ones.
#include "x87/reciprocal.h"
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

// The division by a known reciprocal against the hardware division, over the
// table's divisors and random ones, with dividends weighted to the quotient's
// and the remainder's extremes (where the estimate's corrections happen).
TEST(X87Wide, DivisionByReciprocalMatchesNative) {
  std::mt19937_64 rng(65);
  for (const KnownReciprocal& known : known_reciprocals) {
    if (known.divisor == 0) continue;
    const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
    ASSERT_EQ(known.reciprocal, static_cast<std::uint64_t>(all / known.divisor));
  }
  for (int i = 0; i < 2000000; ++i) {
    const KnownReciprocal& known = known_reciprocals[64 - 3 - rng() % 61];
    std::uint64_t d = known.divisor;
    if (d == 0 || i % 3 == 0) d = rng() | (1ull << 63);
    if (i % 3 == 0 && i % 2 == 0) d = ~0ull - (rng() >> (1 + rng() % 63));
    std::uint64_t hi = rng() % d, lo = rng();
    if (i % 5 == 1) hi = d - 1 - rng() % 2;
    if (i % 5 == 2) hi = rng() % 2;
    if (i % 7 == 3) lo = ~0ull - rng() % 3;
    if (i % 7 == 4) lo = rng() % 3;
    std::uint64_t r1, r2;
    ASSERT_EQ(divide_128by64_reciprocal(hi, lo, d, reciprocal_64(d), r1),
              divide_128by64(hi, lo, d, r2))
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
