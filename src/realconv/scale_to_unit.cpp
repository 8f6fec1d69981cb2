// Brings a value into [1, 16) by powers of ten estimated from its binary
// exponent. 19728 / 65536 lies just below log10(2), so each estimate never
// overshoots and the loop ends once the binary exponent is 0 to 3.
#include "realconv/realconv.h"
#include "realconv/unit_scaling.h"

namespace heron::realconv {

UnitScaled scale_to_unit(Extended x) {
  std::int32_t k = 0;
  for (;;) {
    // An infinity or NaN would never settle: callers sort those out first,
    // and one made on the way (an unnormal operand under a masked invalid
    // operation) comes back as it is.
    if (x.exponent_field() == Extended::exponent_max) return {x, k};
    if (x.exponent_field() == 0 && x.significand == 0) return {x, k};
    // A denormal's field of 0 counts as exponent -16383.
    const std::int32_t e = static_cast<std::int32_t>(x.exponent_field()) - Extended::exponent_bias;
    const std::int32_t k1 = (e * 19728) >> 16;  // floor, the shift being arithmetic
    if (k1 == 0) return {x, k};
    k += k1;
    x = detail::scale_step(x, k1);
  }
}

}  // namespace heron::realconv
