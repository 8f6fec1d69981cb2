// FLD m64, FILD m32 and FILD m64: exact widenings into the extended format.
#include <cstring>

#include "x87/internal.h"

namespace heron::x87 {

using namespace detail;

namespace {

Extended load_magnitude(bool sign, std::uint64_t magnitude) {
  if (magnitude == 0) return zero(false);
  const int shift = std::countl_zero(magnitude);
  return pack(sign, bias + 63 - shift, magnitude << shift);
}

// Double fields: 52 fraction bits, exponent bias 1023; the extended format
// keeps the fraction left-aligned below its explicit integer bit.
constexpr int double_fraction_bits = 52;
constexpr std::int32_t double_bias = 1023;
constexpr std::uint64_t double_fraction_mask = (1ull << double_fraction_bits) - 1;

}  // namespace

Extended load_double(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const bool sign = (bits >> 63) != 0;
  const std::int32_t e = static_cast<std::int32_t>((bits >> double_fraction_bits) & 0x7FF);
  const std::uint64_t fraction = bits & double_fraction_mask;
  if (e == 0x7FF) {
    if (fraction == 0) return infinity(sign);
    // A signalling NaN (quiet bit 51 clear) is invalid and loads quieted.
    if (!(fraction >> (double_fraction_bits - 1))) raise(flag_invalid);
    return pack(sign, max_exponent, integer_bit | quiet_bit | (fraction << 11));
  }
  if (e == 0) {
    if (fraction == 0) return zero(sign);
    // A denormal double: exact in the extended format, but a denormal operand.
    raise(flag_denormal);
    const int shift = std::countl_zero(fraction);
    // fraction x 2^(1 - 1023 - 52) = (fraction << shift) x 2^(E - bias - 63)
    return pack(sign, bias + 63 + 1 - double_bias - double_fraction_bits - shift,
                fraction << shift);
  }
  return pack(sign, e - double_bias + bias, integer_bit | (fraction << 11));
}

Extended load_int32(std::int32_t i) {
  const std::uint64_t magnitude = i < 0
                                      ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(i))
                                      : static_cast<std::uint64_t>(i);
  return load_magnitude(i < 0, magnitude);
}

Extended load_int64(std::int64_t i) {
  const std::uint64_t magnitude =
      i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  return load_magnitude(i < 0, magnitude);
}

}  // namespace heron::x87
