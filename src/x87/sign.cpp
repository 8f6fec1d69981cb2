// FCHS and FABS change the sign bit only: no exception for any encoding.
#include "x87/x87.h"

namespace heron::x87 {

Extended negate(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ 0x8000)};
}

Extended absolute(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent & 0x7FFF)};
}

}  // namespace heron::x87
