// The software x87 unit: 80-bit extended arithmetic with exactly the results,
// flags and faults of the hardware unit under precision control 3 (64-bit
// significand) and rounding control 0 (nearest, ties to even).
//
// Why software: the legacy results depend on every rounding of the x87, and
// `long double` is that format only on x86 with GCC/Clang. This code uses no
// floating-point arithmetic of the host at all, so it gives the same bits on
// any CPU.
//
// State: the unit is one per thread, as the hardware unit's registers are: a
// control word, a status word and the fault hook with its context, in one
// struct (internal.h). Keeping it thread-global (not passed around) lets the conversion code read like the instruction
// sequence it reproduces; nothing else here is mutable.
//
// chain.h offers the same operations as a chain checked once at its end, for
// formulas whose steps stay on the normal path.
#pragma once

#include <cstdint>

namespace heron::x87 {

// One value in the 80-bit double-extended format, as held in a register.
struct Extended {
  std::uint64_t significand = 0;    // explicit integer bit at bit 63
  std::uint16_t sign_exponent = 0;  // bit 15: sign; bits 0-14: biased exponent (bias 16383)

  static constexpr std::uint16_t exponent_bias = 16383;
  static constexpr std::uint16_t exponent_max = 0x7FFF;  // infinities and NaNs

  constexpr bool sign() const { return (sign_exponent & 0x8000) != 0; }
  constexpr std::uint16_t exponent_field() const { return sign_exponent & 0x7FFF; }
  // Finite, non-zero, with its integer bit: not a denormal, an unsupported
  // encoding, an infinity or a NaN.
  constexpr bool is_normal() const {
    return exponent_field() != 0 && exponent_field() != exponent_max && (significand >> 63) != 0;
  }
  constexpr std::uint32_t significand_high() const {
    return static_cast<std::uint32_t>(significand >> 32);
  }

  static constexpr Extended from_fields(bool sign, std::uint16_t exponent,
                                        std::uint64_t significand) {
    return Extended{significand,
                    static_cast<std::uint16_t>((sign ? 0x8000 : 0) | (exponent & 0x7FFF))};
  }

  // The 10-byte memory image, little-endian as FSTP m80 stores it.
  static Extended from_bytes(const std::uint8_t (&bytes)[10]);
  void to_bytes(std::uint8_t (&bytes)[10]) const;

  // Bitwise identity (so +0 != -0 and a NaN equals itself); use compare()
  // for the unit's numeric comparison.
  friend constexpr bool operator==(const Extended&, const Extended&) = default;
};

// Exception flags of the status word and masks of the control word (same bits).
inline constexpr std::uint16_t flag_invalid = 0x01;
inline constexpr std::uint16_t flag_denormal = 0x02;
inline constexpr std::uint16_t flag_zero_divide = 0x04;
inline constexpr std::uint16_t flag_overflow = 0x08;
inline constexpr std::uint16_t flag_underflow = 0x10;
inline constexpr std::uint16_t flag_inexact = 0x20;
inline constexpr std::uint16_t all_flags = 0x3F;

// The control word FNINIT loads.
inline constexpr std::uint16_t power_on_control = 0x037F;

// Called with the hook's context and the unmasked exception flags an
// operation raised (one or more of the flags above; an overflow or underflow
// comes with its inexact when both are unmasked). It must not return to the operation (the run ends; tests
// throw). Should it return, the unit aborts the process rather than deliver a
// result.
using FaultHook = void (*)(void* context, std::uint16_t unmasked_flags);

// FNINIT: control word 0x037F, status word 0. The hook is kept.
void initialise();
// FNINIT then FLDCW `control`, in one call.
void initialise(std::uint16_t control);
// FLDCW. Only precision control 3 and rounding control 0 are implemented: any
// other word is refused with a message on stderr and abort().
void load_control_word(std::uint16_t control);
std::uint16_t control_word();
// FNSTSW (the six exception flags; sticky until cleared).
std::uint16_t status_word();
// FNCLEX.
void clear_exceptions();
// FNSTENV and FLDENV: both words at once, so that code borrowing the unit
// (a self-test) can put it back as it found it. Loading raises nothing, even
// for a flag the control word leaves unmasked.
struct Environment {
  std::uint16_t control;
  std::uint16_t status;
};
Environment store_environment();
void load_environment(Environment environment);
// This thread's hook, and what it is called with.
void set_fault_hook(FaultHook hook, void* context = nullptr);
FaultHook fault_hook();

// Arithmetic, each rounded once to a 64-bit significand, to nearest even.
// (`inline`: the normal-operand paths are defined in inline_ops.h, included
// below, so callers compile them in place.)
inline Extended add(Extended a, Extended b);
inline Extended subtract(Extended a, Extended b);
inline Extended multiply(Extended a, Extended b);
inline Extended divide(Extended a, Extended b);
Extended square_root(Extended a);
// FRNDINT under rounding control 0: ties to even.
Extended round_to_integer(Extended a);
// FCHS and FABS: sign only, no exception, NaNs included.
inline Extended negate(Extended a);
inline Extended absolute(Extended a);

// Loads are exact (FLD m64, FILD m32, FILD m64). The `_bits` forms take and
// give a double's memory image: where doubles travel through x87 registers
// (32-bit x86), a signalling NaN passed as a `double` arrives quieted.
inline Extended load_double_bits(std::uint64_t bits);
inline Extended load_double(double d);
inline Extended load_int32(std::int32_t i);
inline Extended load_int64(std::int64_t i);

// FSTP m64: one rounding to nearest even into the double format, denormals
// included; overflow and underflow as the hardware's store raises them.
inline std::uint64_t store_double_bits(Extended a);
inline double store_double(Extended a);
// FISTP m64 under rounding control 0. For values below 10^18 in magnitude it
// gives the same integer as the 18-digit packed-decimal store (FBSTP). An
// unrepresentable value (NaN, infinity, too large) is an invalid operation
// whose masked response is the integer indefinite INT64_MIN.
std::int64_t store_int64(Extended a);

// FUCOM-style comparison: only a signalling NaN raises invalid.
enum class Ordering { less, equal, greater, unordered };
Ordering compare(Extended a, Extended b);

// Named constants.
inline constexpr Extended positive_zero = Extended::from_fields(false, 0, 0);
inline constexpr Extended positive_infinity =
    Extended::from_fields(false, 0x7FFF, 0x8000000000000000ull);
inline constexpr Extended negative_infinity =
    Extended::from_fields(true, 0x7FFF, 0x8000000000000000ull);
// The "real indefinite" default NaN that a masked invalid operation delivers.
inline constexpr Extended default_nan = Extended::from_fields(true, 0x7FFF, 0xC000000000000000ull);

}  // namespace heron::x87

#include "x87/internal.h"  // the inline operations
