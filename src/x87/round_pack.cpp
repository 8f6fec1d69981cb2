// The rare cases of rounding a result: the top binade (where rounding can
// overflow) and tiny results (which become denormal or zero).
#include "x87/internal.h"

namespace heron::x87::detail {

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
    raise(inexact_if(extra));
    return pack(sign, exponent, significand);
  }
  significand = round_tiny(exponent, significand, extra, 64);
  return pack(sign, (significand & integer_bit) ? 1 : 0, significand);
}

std::uint64_t round_tiny(std::int32_t exponent, std::uint64_t kept, std::uint64_t extra,
                         int width) {
  // Tininess is judged after rounding to `width` bits with an unbounded
  // exponent: only a significand of all ones just below the smallest normal
  // escapes it.
  const std::uint64_t all_ones = ~0ull >> (64 - width);
  const bool tiny = !(exponent == 0 && kept == all_ones && rounds_up(kept, extra));
  shift_right_jam(kept, extra, 1 - exponent);
  kept += rounds_up(kept, extra);  // may carry into the integer bit
  std::uint16_t flags = inexact_if(extra);
  // Masked, underflow is signalled only for an inexact tiny result; unmasked,
  // for every tiny result.
  if (tiny && (extra != 0 || !masked(flag_underflow))) flags |= flag_underflow;
  raise(flags);
  return kept;
}

}  // namespace heron::x87::detail
