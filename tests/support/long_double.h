// The hardware x87 unit's values as `long double` (x86 with GCC or Clang),
// which is the same 80-bit format as Extended: a value crosses bit for bit.
// Every hardware reference of the tests, benchmarks and fuzz targets
// converts through here. HERON_X87_HARDWARE says whether this machine has
// the unit; elsewhere the header offers nothing. Under an emulator
// (qemu-i386) the unit is the emulator's own software, no reference: the build
// then defines HERON_NO_HARDWARE_X87.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && !defined(HERON_NO_HARDWARE_X87)
#define HERON_X87_HARDWARE 1

#include <cstdint>
#include <cstring>

#include "x87/x87.h"

namespace heron::test {

static_assert(sizeof(long double) >= 10, "long double is the x87 80-bit format here");

inline long double to_long_double(x87::Extended e) {
  std::uint8_t image[10];
  e.to_bytes(image);
  long double r = 0;  // any padding beyond the 10 bytes stays zero
  std::memcpy(&r, image, sizeof image);
  return r;
}

inline x87::Extended from_long_double(long double r) {
  std::uint8_t image[10];
  std::memcpy(image, &r, sizeof image);
  return x87::Extended::from_bytes(image);
}

// FLDCW: the control word for the `long double` arithmetic that follows.
inline void load_hardware_control(std::uint16_t word) {
  asm volatile("fldcw %0" : : "m"(word));
}

}  // namespace heron::test

#endif
