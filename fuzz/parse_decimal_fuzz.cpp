// parse_decimal on arbitrary tokens of up to 64 bytes (the longest token the
// reading statement collects).
//
// Properties: no crash and no undefined behaviour; the code is 0 or a
// position within the token plus one; a rejected token leaves an unsigned
// value; under the run's control word the only fault is an overflow of the
// scaling. On x86 the result must also equal, bit for bit, the same rules run
// on the hardware x87 unit (all exceptions masked there, so a token whose
// scaling overflows must give an infinity on both sides).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "realconv/realconv.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hardware_reference.h"
#define HERON_FUZZ_REFERENCE 1
#endif

namespace {

using heron::realconv::parse_decimal;
using heron::realconv::ParseResult;
using heron::x87::Extended;

constexpr std::size_t max_token = 64;

bool is_infinity(Extended e) {
  return e.exponent_field() == 0x7FFF && e.significand == 0x8000000000000000ull;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char token[max_token + 1];
  const std::size_t taken = size < max_token ? size : max_token;
  std::memcpy(token, data, taken);
  token[taken] = '\0';
  const std::size_t length = std::strlen(token);  // an inner NUL ends the text early

  heron_fuzz::set_up_unit(heron_fuzz::program_control);
  ParseResult result{};
  bool faulted = false;
  try {
    result = parse_decimal(token);
  } catch (const heron_fuzz::UnitFault& fault) {
    faulted = true;
    FUZZ_REQUIRE(fault.flags == heron::x87::flag_overflow);
  }
  if (!faulted) {
    FUZZ_REQUIRE(result.code >= 0);
    FUZZ_REQUIRE(static_cast<std::size_t>(result.code) <= length + 1);
    // On an error the value is the digits so far, unscaled and unsigned.
    if (result.code != 0) FUZZ_REQUIRE(!result.value.sign());
  }

#ifdef HERON_FUZZ_REFERENCE
  // The same token with every exception masked on both units.
  heron_fuzz::set_up_unit(heron::x87::power_on_control);
  const ParseResult masked = parse_decimal(token);
  const bool overflowed_flag = (heron::x87::status_word() & heron::x87::flag_overflow) != 0;
  const auto hardware = heron::realconv::reference::parse_decimal(token);
  if (!(masked.value == hardware.value) || masked.code != hardware.code) {
    std::fprintf(stderr, "token \"%s\": software code %d, hardware code %d\n", token, masked.code,
                 hardware.code);
    heron_fuzz::print_extended("software", masked.value);
    heron_fuzz::print_extended("hardware", hardware.value);
    FUZZ_REQUIRE(!"software and hardware conversions agree");
  }
  // A fault exactly where the masked scaling overflows (to an infinity).
  FUZZ_REQUIRE(faulted == overflowed_flag);
  if (faulted) {
    FUZZ_REQUIRE(masked.code == 0 && is_infinity(masked.value));
  } else {
    FUZZ_REQUIRE(masked.code == result.code && masked.value == result.value);
  }
#endif
  return 0;
}
