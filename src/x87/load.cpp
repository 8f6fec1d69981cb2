// FLD m64 outside the inline normal path (inline_ops.h): zeros, denormals,
// infinities and NaNs. (FILD m32 and m64 are inline and need no rest.)
#include "x87/internal.h"

namespace heron::x87::detail {

Extended load_double_special(std::uint64_t bits) {
  const bool sign = (bits >> 63) != 0;
  const auto e = static_cast<std::int32_t>((bits >> double_fraction_bits) & 0x7FF);
  const std::uint64_t fraction = bits & double_fraction_mask;
  if (e == double_max_exponent) {
    if (fraction == 0) return infinity(sign);
    // A signalling NaN (quiet bit 51 clear) is invalid and loads quieted.
    if (!(fraction & double_quiet_bit)) raise(flag_invalid);
    return pack(sign, max_exponent, integer_bit | quiet_bit | (fraction << 11));
  }
  if (fraction == 0) return zero(sign);
  // A denormal double: exact in the extended format, but a denormal operand.
  raise(flag_denormal);
  const int shift = std::countl_zero(fraction);
  // fraction x 2^(1 - 1023 - 52) = (fraction << shift) x 2^(E - bias - 63)
  return pack(sign, bias + 63 + 1 - double_bias - double_fraction_bits - shift, fraction << shift);
}

}  // namespace heron::x87::detail
