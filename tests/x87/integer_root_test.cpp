// The 128-bit integer square root behind FSQRT, against a bit-by-bit
// reference, on random radicands and on those next to perfect squares, to
// halfway points between squares and to the edges of its estimate table.
#include "x87/integer_root.h"

#include <gtest/gtest.h>

#include <random>

namespace heron::x87::detail {
namespace {

#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;

RoundedRoot reference(u128 n) {
  u128 root = 0, rest = n;
  for (u128 bit = u128{1} << 126; bit != 0; bit >>= 2) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  // rest = n - root^2; round up when n >= (root + 1/2)^2, i.e. rest > root.
  const bool up = rest > root;
  return {static_cast<std::uint64_t>(root + up), rest == 0};
}

void check(u128 n) {
  const RoundedRoot expected = reference(n);
  const RoundedRoot actual =
      rounded_root_128(static_cast<std::uint64_t>(n >> 64), static_cast<std::uint64_t>(n));
  ASSERT_EQ(actual.root, expected.root)
      << std::hex << static_cast<std::uint64_t>(n >> 64) << ":" << static_cast<std::uint64_t>(n);
  ASSERT_EQ(actual.exact, expected.exact);
}

TEST(X87IntegerRoot, MatchesBitByBitReference) {
  std::mt19937_64 rng(128);
  const u128 low = u128{1} << 126;
  for (int i = 0; i < 200000; ++i) {
    const u128 n = (u128{rng()} << 64 | rng()) | low;
    check(n);
    // Around a square and around a point halfway between squares.
    const u128 k = rng() | (1ull << 63);
    const u128 square = k * k;
    for (int d = -2; d <= 2; ++d) check(square + static_cast<u128>(static_cast<__int128>(d)));
    check(square + k);
    check(square + k + 1);
    if (k > (1ull << 63)) check(square - k);
    if (k > (1ull << 63)) check(square - k + 1);
  }
}

TEST(X87IntegerRoot, EdgesOfTheEstimateIntervals) {
  for (std::uint64_t i = 256; i < 1024; ++i) {
    const std::uint64_t edges[] = {i << 54, (i << 54) - 1, (i << 54) | (std::uint64_t{1} << 53),
                                   ((i + 1) << 54) - 1};
    for (std::uint64_t edge : edges) {
      if (edge < (1ull << 62)) continue;
      for (std::uint64_t lo : {std::uint64_t{0}, std::uint64_t{1} << 63, ~std::uint64_t{0}})
        check(u128{edge} << 64 | lo);
    }
  }
  check(u128{1} << 126);
  check(~u128{0});
}
#else
TEST(X87IntegerRoot, MatchesBitByBitReference) {
  GTEST_SKIP() << "no 128-bit integer";
}
#endif

}  // namespace
}  // namespace heron::x87::detail
