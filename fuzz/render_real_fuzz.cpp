// render_real on every 80-bit pattern with any width and count of decimals.
//
// Input: 10 bytes of the value (the memory image FSTP m80 stores), then the
// width and the decimals as 32-bit little-endian integers; missing bytes are
// zero.
//
// Properties: no fault under the run's control word for any finite value,
// infinity or NaN, and no undefined behaviour; at most 255 characters, only characters the forms
// use; at least min(width, 255) characters, and leading blanks only to make
// up the width (or the blank that stands for a plus sign in the scientific
// form). On x86 the text must also equal the same rules run on the hardware
// x87 unit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "realconv/realconv.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hardware_reference.h"
#define HERON_FUZZ_REFERENCE 1
#endif

namespace {

using heron::x87::Extended;

std::int32_t int32_at(const std::uint8_t* bytes) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | bytes[i];
  return static_cast<std::int32_t>(u);
}

bool is_text_character(char c) {
  return std::strchr(" +-.0123456789EInfNa", c) != nullptr && c != '\0';
}

bool is_unnormal(Extended e) {
  const std::uint16_t field = e.exponent_field();
  return field != 0 && field != 0x7FFF && (e.significand >> 63) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t input[18] = {};
  std::memcpy(input, data, size < sizeof input ? size : sizeof input);
  std::uint8_t image[10];
  std::memcpy(image, input, 10);
  const Extended value = Extended::from_bytes(image);
  const std::int32_t width = int32_at(input + 10);
  const std::int32_t decimals = int32_at(input + 14);

  heron_fuzz::set_up_unit(heron_fuzz::program_control);
  char out[256];
  std::uint32_t length = 0;
  try {
    length = heron::realconv::render_real(value, width, decimals, out);
  } catch (const heron_fuzz::UnitFault& fault) {
    // Finite values, infinities and NaNs never fault. An unnormal (integer
    // bit clear under a non-zero exponent field) is no value the unit
    // accepts: its arithmetic is an invalid operation, as on the hardware.
    // heron never renders one (its area is a double), so that fault ends
    // the check. (With invalid masked the scaling would turn it into a NaN
    // and scale that for ever: it is no value render_real is for.)
    if (!is_unnormal(value) || fault.flags != heron::x87::flag_invalid) {
      std::fprintf(stderr, "render_real faulted with flags %02X (width %d, decimals %d)\n",
                   static_cast<unsigned>(fault.flags), width, decimals);
      heron_fuzz::print_extended("value", value);
      FUZZ_REQUIRE(!"render_real raises no fault");
    }
    return 0;
  }

  FUZZ_REQUIRE(length <= heron::realconv::max_text);
  FUZZ_REQUIRE(length > 0);
  const std::int64_t field = width < 255 ? width : 255;
  FUZZ_REQUIRE(static_cast<std::int64_t>(length) >= field);
  for (std::uint32_t i = 0; i < length; ++i) FUZZ_REQUIRE(is_text_character(out[i]));
  std::uint32_t blanks = 0;
  while (blanks < length && out[blanks] == ' ') ++blanks;
  FUZZ_REQUIRE(blanks < length);
  // Blanks are padding: removing them may only leave text shorter than the
  // field, unless the one blank is the sign of a positive scientific form.
  if (static_cast<std::int64_t>(length) > field && blanks > 0) {
    FUZZ_REQUIRE(blanks == 1 && is_digit(out[1]) && std::memchr(out, 'E', length) != nullptr);
  }
  const std::string text(out, length);
  if (text.find_first_not_of(' ') != std::string::npos) {
    const std::string body = text.substr(blanks);
    FUZZ_REQUIRE(body.find(' ') == std::string::npos);
  }

#ifdef HERON_FUZZ_REFERENCE
  const std::string hardware = heron::realconv::reference::render_real(value, width, decimals);
  if (hardware != text) {
    std::fprintf(stderr, "width %d, decimals %d\n  software \"%s\"\n  hardware \"%s\"\n", width,
                 decimals, text.c_str(), hardware.c_str());
    heron_fuzz::print_extended("value", value);
    FUZZ_REQUIRE(!"software and hardware renderings agree");
  }
#endif
  return 0;
}
