#include "operands.h"

#include <algorithm>
#include <bit>

#include "control_words.h"

namespace heron::x87::testing {

namespace {
constexpr std::uint64_t integer_bit = 1ull << 63;
constexpr std::int32_t bias = Extended::exponent_bias;

Extended make(bool sign, std::int32_t exponent, std::uint64_t significand) {
  return Extended::from_fields(sign, static_cast<std::uint16_t>(exponent), significand);
}
}  // namespace

std::uint64_t Operands::significand() {
  const std::uint64_t r = bits();
  switch (below(10)) {
    case 0:  // few significant bits: exact results, ties after rounding
    case 1: {
      const int k = 1 + below(64);
      return k == 64 ? (r | integer_bit) : (integer_bit | ((r >> (64 - k)) << (64 - k)));
    }
    case 2:  // sparse
      return integer_bit | (r & bits() & bits());
    case 3:  // dense
      return r | bits() | bits() | integer_bit;
    case 4: {  // a run of ones or zeros at the bottom
      const int k = below(64);
      return coin() ? (integer_bit | ((1ull << k) - 1) | ((r >> k) << k))
                    : (integer_bit | ((r >> k) << k));
    }
    case 5:
      switch (below(4)) {
        case 0:
          return integer_bit;
        case 1:
          return ~0ull;
        case 2:
          return integer_bit | 1;
        default:
          return ~0ull - 1;
      }
    default:
      return r | integer_bit;
  }
}

std::int32_t Operands::exponent() {
  switch (below(8)) {
    case 0:
      return 1 + below(80);  // bottom of the normal range
    case 1:
      return 0x7FFE - below(80);  // top
    case 2:
      return 1 + below(0x7FFE);  // anywhere
    default:
      return bias - 70 + static_cast<std::int32_t>(below(141));  // everyday values
  }
}

Extended Operands::with_random_sign(Extended a) {
  return Extended{a.significand,
                  static_cast<std::uint16_t>(a.sign_exponent | (coin() ? 0x8000 : 0))};
}

// (Random draws are sequenced one per statement: the order in which a call's
// arguments are evaluated is unspecified, and the digest test needs the same
// operands from every compiler.)
Extended Operands::normal(std::int32_t exponent) {
  const bool sign = coin();
  return make(sign, std::clamp(exponent, 1, 0x7FFE), significand());
}

Extended Operands::denormal() {
  const bool sign = coin();
  const std::uint64_t s = significand();
  return make(sign, 0, s >> (1 + below(63)));
}

Extended Operands::any() {
  const std::uint32_t roll = below(100);
  const bool sign = coin();
  if (roll < 70) return normal(exponent());
  if (roll < 74) return make(sign, 0, 0);  // zero
  if (roll < 82) return make(sign, 0, denormal().significand);
  if (roll < 83) return make(sign, 0, significand());                      // pseudo-denormal
  if (roll < 86) return make(sign, 0x7FFF, integer_bit);                   // infinity
  if (roll < 90) return make(sign, 0x7FFF, significand() | (1ull << 62));  // quiet NaN
  if (roll < 94) {                                                         // signalling NaN
    std::uint64_t s = significand() & ~(1ull << 62);
    if (s == integer_bit) s |= 1ull << below(62);
    return make(sign, 0x7FFF, s);
  }
  if (roll < 96) return make(sign, 0x7FFF, 0);  // default NaN
  if (roll < 97) return make(true, 0x7FFF, 0xC000000000000000ull);
  switch (below(3)) {  // encodings the unit rejects
    case 0: {          // unnormal
      const std::int32_t e = 1 + static_cast<std::int32_t>(below(0x7FFE));
      return make(sign, e, significand() & ~integer_bit);
    }
    case 1:
      return make(sign, 0x7FFF, significand() & ~integer_bit);  // pseudo-NaN
    default:
      return make(sign, 0x7FFF, 0);  // pseudo-infinity
  }
}

std::uint64_t Operands::boundary_bits(std::uint64_t s, int count) {
  if (count <= 0) return s;
  if (count >= 64) count = 63;
  const std::uint64_t half = 1ull << (count - 1), mask = (1ull << count) - 1;
  std::uint64_t low;
  switch (below(5)) {
    case 0:
      low = half;
      break;
    case 1:
      low = half - 1;
      break;
    case 2:
      low = half + 1;
      break;
    case 3:
      low = 0;
      break;
    default:
      low = mask;
      break;
  }
  return (s & ~mask) | low;
}

std::pair<Extended, Extended> Operands::add_pair() {
  if (chance(5)) {  // sums at the overflow threshold, mostly of like signs
    const Extended a = normal(0x7FFE - static_cast<std::int32_t>(below(2)));
    Extended b = normal(0x7FFE - static_cast<std::int32_t>(below(3)));
    if (chance(80)) b = make(a.sign(), b.exponent_field(), b.significand);
    return {a, b};
  }
  const Extended a = any();
  if (!chance(70) || a.exponent_field() == 0x7FFF) return {a, any()};
  std::int32_t ea = a.exponent_field() == 0 ? 1 : a.exponent_field();
  std::int32_t gap;
  switch (below(6)) {
    case 0:
      gap = 0;
      break;
    case 1:
      gap = coin() ? 1 : 2;
      break;
    case 2:
      gap = 62 + below(5);
      break;  // the sticky-bit boundary around 64
    case 3:
      gap = 126 + below(5);
      break;
    case 4:
      gap = below(70);
      break;
    default:
      gap = below(200);
      break;
  }
  if (coin()) gap = -gap;
  Extended b = normal(ea + gap);
  if (below(4) == 0) {  // cancellation: nearly the same significand
    b = make(!a.sign(), ea, a.significand + (bits() % 5) - 2);
    if (!(b.significand & integer_bit)) b.significand = a.significand;
  }
  if (ea + gap < 1 && coin()) {
    const bool sign = coin();
    b = make(sign, 0, significand() >> std::min(63, 1 - (ea + gap)));
  }
  return {a, with_random_sign(b)};
}

namespace {
// A biased result exponent at the overflow threshold, in or below the
// denormal range, or among ordinary values.
std::int32_t target_exponent(Operands& r) {
  switch (r.below(4)) {
    case 0:
      return 0x7FFE - 2 + static_cast<std::int32_t>(r.below(5));
    case 1:
      return 2 - static_cast<std::int32_t>(r.below(70));
    case 2:
      return -60 - static_cast<std::int32_t>(r.below(20));
    default:
      return bias - 40 + static_cast<std::int32_t>(r.below(80));
  }
}
bool in_range(std::int32_t e) {
  return e >= 1 && e <= 0x7FFE;
}
}  // namespace

std::pair<Extended, Extended> Operands::multiply_pair() {
  if (chance(25)) return {any(), any()};
  // Product exponent ~ ea + eb - bias.
  const std::int32_t target = target_exponent(*this);
  std::int32_t ea = exponent();
  if (!in_range(target - ea + bias)) ea = std::clamp((target + bias) / 2, 1, 0x7FFE);
  const Extended a = normal(ea);
  Extended b = normal(target - ea + bias);
  if (chance(10)) b = denormal();
  return {a, b};
}

std::pair<Extended, Extended> Operands::divide_pair() {
  if (chance(25)) return {any(), any()};
  // Quotient exponent ~ ea - eb + bias.
  const std::int32_t target = target_exponent(*this);
  std::int32_t eb = exponent();
  if (!in_range(target + eb - bias)) eb = std::clamp(bias - target + 1, 1, 0x7FFE);
  const std::int32_t ea = std::clamp(target + eb - bias, 1, 0x7FFE);
  Extended a = normal(ea);
  Extended b = normal(eb);
  if (chance(20)) {
    // A quotient of at most 32 significant bits: a = b q exactly, so only the
    // denormal range rounds it, where exact ties then occur.
    const int k = 1 + below(32);
    const std::uint64_t q = (bits() >> (64 - k)) | 1;
    const std::uint64_t bs = (b.significand >> 32 << 32) >> (k - 1);  // room for q
    const std::uint64_t p = bs * q;
    a = make(a.sign(), ea, p << std::countl_zero(p));
    b = make(b.sign(), eb, bs << std::countl_zero(bs));
  }
  if (chance(8)) a = denormal();
  return {a, b};
}

std::pair<Extended, Extended> Operands::compare_pair() {
  const Extended a = any();
  switch (below(5)) {
    case 0:
      return {a, a};
    case 1:
      return {a, Extended{a.significand + 1, a.sign_exponent}};
    case 2:
      return {a, Extended{a.significand - 1, a.sign_exponent}};
    case 3:
      return {a, Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ 0x8000)}};
    default:
      return {a, any()};
  }
}

Extended Operands::square_root_operand() {
  if (chance(30)) {
    // A perfect square: the root is exact.
    const std::uint64_t c = (bits() >> 32) | (1ull << 31);
    const std::uint64_t square = c * c;
    const int shift = std::countl_zero(square);
    return make(false, exponent() & ~1, square << shift);
  }
  const Extended a = any();
  return chance(70) ? Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent & 0x7FFF)}
                    : a;
}

Extended Operands::integer_rounding_operand() {
  if (chance(20)) return any();
  // Values up to a little over 2^63, often exactly k + 1/2 or next to it.
  const std::int32_t e = static_cast<std::int32_t>(below(68)) - 2;  // value in [2^e, 2^(e+1))
  std::uint64_t s = significand();
  const int fraction_bits = 63 - e;
  if (fraction_bits > 0 && chance(60)) s = boundary_bits(s, fraction_bits) | integer_bit;
  if (e >= 61 && chance(30)) s = ~0ull - below(4);
  return make(coin(), bias + e, s);
}

Extended Operands::double_store_operand() {
  if (chance(15)) return any();
  // The double's range edges: the largest double, the smallest normal, the
  // denormal range down to half the smallest denormal and below.
  std::int32_t e;  // unbiased
  switch (below(5)) {
    case 0:
      e = 1023 + static_cast<std::int32_t>(below(3)) - 1;
      break;
    case 1:
      e = -1022 + static_cast<std::int32_t>(below(3)) - 1;
      break;
    case 2:
      e = -1022 - static_cast<std::int32_t>(below(56));
      break;
    case 3:
      e = -1074 - static_cast<std::int32_t>(below(4));
      break;
    default:
      e = static_cast<std::int32_t>(below(200)) - 100;
      break;
  }
  std::uint64_t s = significand();
  // Bits below the double's last place: 11, or more in the denormal range.
  const int dropped = 11 + std::max(0, -1022 - e);
  if (chance(60)) s = boundary_bits(s, dropped) | integer_bit;
  if (e == 1023 && chance(40)) s = boundary_bits(~0ull, 11);
  return make(coin(), bias + e, s);
}

std::uint64_t Operands::double_bits() {
  std::uint64_t b = bits();
  switch (below(8)) {
    case 0:
      b &= 0x800FFFFFFFFFFFFFull;
      break;  // zero or denormal
    case 1:
      b |= 0x7FF0000000000000ull;
      break;  // infinity or NaN
    case 2:
      b &= 0xFFF7FFFFFFFFFFFFull;
      b |= 0x7FF0000000000001ull;
      break;  // signalling NaN
    case 3:
      b &= 0x8000000000000000ull | (bits() & 0xF);
      break;  // zero or tiny denormal
    default:
      break;
  }
  return b;
}

std::int32_t Operands::int32() {
  const std::uint32_t r = static_cast<std::uint32_t>(bits());
  switch (below(4)) {
    case 0:
      return static_cast<std::int32_t>(r >> below(32));
    case 1:
      return static_cast<std::int32_t>(0x80000000u + below(3));
    default:
      return static_cast<std::int32_t>(r);
  }
}

std::int64_t Operands::int64() {
  const std::uint64_t r = bits();
  switch (below(4)) {
    case 0:
      return static_cast<std::int64_t>(r >> below(64));
    case 1:
      return static_cast<std::int64_t>(0x8000000000000000ull + below(3));
    default:
      return static_cast<std::int64_t>(r);
  }
}

std::uint16_t Operands::control() {
  const std::uint32_t roll = below(100);
  if (roll < 75) return test::masked_control;
  if (roll < 85) return test::program_control;
  return static_cast<std::uint16_t>(0x0340 | (bits() & 0x3F));
}

}  // namespace heron::x87::testing
