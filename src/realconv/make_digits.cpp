// Decimal digits of a value below 16: one multiplication by 10^17, one
// rounding to an integer (ties to even), one 18-digit integer store, then a
// half-up rounding of the digit string. That double rounding is the legacy
// behaviour the output texts depend on.
#include "realconv/constants.h"
#include "realconv/realconv.h"
#include "realconv/rounded_digits.h"

namespace heron::realconv {

namespace {
constexpr std::int32_t stored_digits = 18;

}  // namespace

std::uint32_t make_digits(Extended x, std::int32_t n, char* out) {
  out[0] = '0';
  Extended y = x87::round_to_integer(x87::multiply(x, detail::ten_pow17));
  if (x87::compare(y, detail::ten_pow18) != x87::Ordering::less) {
    y = x87::subtract(y, detail::ten_pow18);
    out[0] = '1';
  }
  // Below 10^18, so the 64-bit store equals the 18-digit packed-decimal one.
  const auto digits = static_cast<std::uint64_t>(x87::store_int64(y));
  const auto high = static_cast<std::uint32_t>(digits / 1000000000);
  detail::put_nine(out + 1, high);
#if defined(__GNUC__)
  // Keeps the compiler from joining the two halves' stores into one 16-byte
  // store assembled on the stack, which stalls on its store forwarding.
  asm("" ::: "memory");
#endif
  detail::put_nine(out + 10, static_cast<std::uint32_t>(digits - std::uint64_t{high} * 1000000000));

  if (n >= stored_digits) {
    for (std::int32_t i = stored_digits + 1; i <= n; ++i) out[i] = '0';
    return static_cast<std::uint32_t>(n) + 1;
  }
  if (out[n + 1] >= '5') {
    std::int32_t i = n;
    while (i > 0 && out[i] == '9') out[i--] = '0';
    ++out[i];  // at worst the lead: '0' becomes '1'
  }
  return stored_digits + 1;
}

}  // namespace heron::realconv
