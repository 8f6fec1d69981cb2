// Random operands for the differential tests, weighted towards the classes
// and boundaries where an arithmetic unit goes wrong: equal and adjacent
// exponents, exponent gaps around the sticky-bit boundaries, exact ties,
// results at the overflow threshold and in or below the denormal range,
// zeros, denormals, infinities, NaNs and the encodings the unit rejects.
#pragma once

#include <cstdint>
#include <random>
#include <utility>

#include "x87/x87.h"

namespace heron::x87::testing {

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t bits() { return rng_(); }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  bool coin() { return rng_() & 1; }

  // A significand with the integer bit set, from a mix of bit patterns.
  std::uint64_t significand();
  // Any encoding: mostly normal numbers, with every special class present.
  Extended any();
  // A normal number with the given biased exponent (clamped into range).
  Extended normal(std::int32_t exponent);
  Extended denormal();
  // A biased exponent near one of the interesting places of the range.
  std::int32_t exponent();

  std::pair<Extended, Extended> add_pair();
  std::pair<Extended, Extended> multiply_pair();
  std::pair<Extended, Extended> divide_pair();
  std::pair<Extended, Extended> compare_pair();
  Extended square_root_operand();
  Extended integer_rounding_operand();  // for FRNDINT and FISTP
  Extended double_store_operand();
  // A double's memory image, never the double itself: where doubles travel
  // through x87 registers (32-bit x86), a signalling NaN would arrive quieted.
  std::uint64_t double_bits();
  std::int32_t int32();
  std::int64_t int64();

  // The control word for one case: mostly all masked, otherwise the
  // program's word or random masks (precision 64 bits, rounding to nearest).
  std::uint16_t control();

 private:
  // Sets the low `count` bits of a significand to a rounding-boundary pattern:
  // exactly half, just below or above half, zero, or all ones.
  std::uint64_t boundary_bits(std::uint64_t significand, int count);
  Extended with_random_sign(Extended a);

  std::mt19937_64 rng_;
};

}  // namespace heron::x87::testing
