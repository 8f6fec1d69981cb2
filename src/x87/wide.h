// Double-word integer helpers for the significand arithmetic: a 64x64->128
// multiplication and a 128/64 division. GCC and Clang on 64-bit targets use
// `unsigned __int128` (and `div` on x86-64, which the compiler's generic
// 128-bit division would not emit); other targets, or a build defining
// HERON_X87_PORTABLE_WIDE, get plain 32-bit-limb versions.
#pragma once

#include <cstdint>

#if defined(__SIZEOF_INT128__) && !defined(HERON_X87_PORTABLE_WIDE)
#define HERON_X87_INT128 1
#endif

namespace heron::x87::detail {

struct U128 {
  std::uint64_t hi;
  std::uint64_t lo;
};

// Portable versions in 32-bit limbs, used where no 128-bit integer exists
// (and tested against the native ones where it does).
constexpr U128 multiply_64x64_portable(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

// (hi:lo) / d for hi < d, by schoolbook division in two 32-bit quotient
// digits with the divisor normalised, so each digit estimate is at most two
// too large (the classic long division of Knuth, Algorithm D).
constexpr std::uint64_t divide_128by64_portable(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                                std::uint64_t& rem) {
  int shift = 0;
  while (!(d & (1ull << 63))) {
    d <<= 1;
    ++shift;
  }
  if (shift) {
    hi = (hi << shift) | (lo >> (64 - shift));
    lo <<= shift;
  }
  const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFFu;
  std::uint64_t q = 0, r = hi;
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t digit = i == 0 ? lo >> 32 : lo & 0xFFFFFFFFu;
    // One digit of (r:digit) / d with r < d; the wrap-around of the shifted
    // partial remainder cancels, since the true remainder fits 64 bits.
    std::uint64_t qhat = r / d1, rhat = r % d1;
    while (qhat > 0xFFFFFFFFu || qhat * d0 > ((rhat << 32) | digit)) {
      --qhat;
      rhat += d1;
      if (rhat > 0xFFFFFFFFu) break;
    }
    r = ((r << 32) | digit) - qhat * d;
    q = (q << 32) | qhat;
  }
  rem = r >> shift;
  return q;
}

inline U128 multiply_64x64(std::uint64_t a, std::uint64_t b) {
#if HERON_X87_INT128
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  return multiply_64x64_portable(a, b);
#endif
}

// (hi:lo) / d for hi < d (so the quotient fits 64 bits); the remainder goes to `rem`.
inline std::uint64_t divide_128by64(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                    std::uint64_t& rem) {
#if HERON_X87_INT128 && defined(__x86_64__)
  std::uint64_t q;
  asm("divq %[d]" : "=a"(q), "=d"(rem) : [d] "r"(d), "a"(lo), "d"(hi) : "cc");
  return q;
#elif HERON_X87_INT128
  const unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
  rem = static_cast<std::uint64_t>(n % d);
  return static_cast<std::uint64_t>(n / d);
#else
  return divide_128by64_portable(hi, lo, d, rem);
#endif
}

}  // namespace heron::x87::detail
