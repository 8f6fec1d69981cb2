// The rare cases of rounding a result: the top binade (where rounding can
// overflow) and tiny results (which become denormal or zero).
#include "x87/internal.h"

namespace heron::x87::detail {

namespace {
bool rounds_up(std::uint64_t significand, std::uint64_t extra) {
  return extra > integer_bit || (extra == integer_bit && (significand & 1));
}
}  // namespace

Extended round_pack_slow(bool sign, std::int32_t exponent, std::uint64_t significand,
                         std::uint64_t extra) {
  if (exponent >= 1) {
    if (rounds_up(significand, extra) && ++significand == 0) {
      significand = integer_bit;
      ++exponent;
    }
    if (exponent >= max_exponent) {
      // Masked response under rounding to nearest: an infinity.
      raise(flag_overflow | flag_inexact);
      return infinity(sign);
    }
    if (extra) raise(flag_inexact);
    return pack(sign, exponent, significand);
  }

  // Tininess is judged after rounding to 64 bits with an unbounded exponent:
  // only a significand of all ones just below the smallest normal escapes it.
  const bool tiny = !(exponent == 0 && significand == ~0ull && rounds_up(significand, extra));
  shift_right_jam(significand, extra, 1 - exponent);
  if (rounds_up(significand, extra)) ++significand;  // may carry into the integer bit
  std::uint16_t flags = 0;
  // Masked, underflow is signalled only for an inexact tiny result; unmasked,
  // for every tiny result.
  if (tiny && (extra != 0 || !masked(flag_underflow))) flags |= flag_underflow;
  if (extra) flags |= flag_inexact;
  if (flags) raise(flags);
  return pack(sign, (significand & integer_bit) ? 1 : 0, significand);
}

}  // namespace heron::x87::detail
