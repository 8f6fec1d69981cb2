// make_digits' sequence fused into integer steps, for a normal y in
// [2^-56, 16) and n <= 17. Why each step gives the same result and flags:
//
// - The product p = y x 10^17 is the unit's own multiplication: same bits,
//   same flags. It is normal with a binary exponent e from 0 to 60.
// - Rounding p to an integer (FRNDINT, ties to even) keeps the top e + 1
//   bits of its significand and rounds by the 63 - e below; it raises
//   inexact exactly when those are not all zero, and nothing else. That is
//   done here on the integer itself.
// - Comparing with 10^18, subtracting it (both integers below 2^61: exact, no
//   flag) and the 64-bit store of an integer below 10^18 (exact, no flag)
//   only split the integer i into the lead character and 18 digits: the 19
//   characters spell i.
// - The half-up rounding of that string at digit n (digit n + 1 >= 5 adds
//   one at digit n, carrying through nines) gives the integer the first
//   n + 1 characters spell: floor((i + 5 x 10^(17-n)) / 10^(18-n)). It stays
//   below 2 x 10^n, since i <= 1.6 x 10^18, so the lead stays '0' or '1'.
#include "realconv/constants.h"
#include "realconv/rounded_digits.h"

namespace heron::realconv::detail {

namespace {
// i / 10^(18 - n), each case a division by a constant (a multiplication).
std::uint64_t drop_places(std::uint64_t i, std::int32_t n) {
  switch (n) {
    case 1: return i / 100000000000000000ull;
    case 2: return i / 10000000000000000ull;
    case 3: return i / 1000000000000000ull;
    case 4: return i / 100000000000000ull;
    case 5: return i / 10000000000000ull;
    case 6: return i / 1000000000000ull;
    case 7: return i / 100000000000ull;
    case 8: return i / 10000000000ull;
    case 9: return i / 1000000000ull;
    case 10: return i / 100000000ull;
    case 11: return i / 10000000ull;
    case 12: return i / 1000000ull;
    case 13: return i / 100000ull;
    case 14: return i / 10000ull;
    case 15: return i / 1000ull;
    case 16: return i / 100ull;
    default: return i / 10ull;
  }
}
}  // namespace

std::uint64_t rounded_digits(Extended y, std::int32_t n) {
  const Extended p = x87::multiply(y, ten_pow17);
  const std::int32_t e = static_cast<std::int32_t>(p.exponent_field()) - Extended::exponent_bias;
  std::uint64_t i = p.significand >> (63 - e);
  const std::uint64_t fraction = p.significand << (e + 1);
  if (fraction != 0) x87::detail::raise(x87::flag_inexact);
  i += x87::detail::rounds_up(i, fraction);
  return drop_places(i + 5 * decimal_powers[17 - n], n);
}

}  // namespace heron::realconv::detail
