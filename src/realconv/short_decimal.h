// short_decimal: the short form's value by parse_decimal's own steps, with
// the ones that cannot round left out:
//  - at most 19 digits stay below 10^19 < 2^64, so every v x 10 + digit of
//    the accumulation is exact and raises nothing: the value is the integer,
//    loaded exactly;
//  - the scaling is by 10^-places with places <= 19: the one division by
//    pow10_step1[places], an exact power, and none at all for 0 places
//    (nor for 0 digits, which divide to +0 exactly);
//  - the sign comes last.
// Included at the end of realconv.h only.
#pragma once

#include "realconv/constants.h"
#include "realconv/pow10_division.h"

namespace heron::realconv {

inline Extended short_decimal(std::uint64_t digits, std::uint32_t places, bool negative) {
  Extended value = detail::exact_integer(digits);
  if (places != 0 && digits != 0)
    value = detail::divide_by_pow10<detail::QuotientBy::fewest_instructions>(
        value, static_cast<std::int32_t>(places));
  return negative ? x87::negate(value) : value;
}

}  // namespace heron::realconv
