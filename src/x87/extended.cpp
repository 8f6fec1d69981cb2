// The 10-byte memory image of an extended value (FSTP m80 / FLD m80).
#include "x87/x87.h"

namespace heron::x87 {

Extended Extended::from_bytes(const std::uint8_t (&bytes)[10]) {
  Extended a;
  for (int i = 7; i >= 0; --i) a.significand = (a.significand << 8) | bytes[i];
  a.sign_exponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
  return a;
}

void Extended::to_bytes(std::uint8_t (&bytes)[10]) const {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
  bytes[8] = static_cast<std::uint8_t>(sign_exponent);
  bytes[9] = static_cast<std::uint8_t>(sign_exponent >> 8);
}

}  // namespace heron::x87
