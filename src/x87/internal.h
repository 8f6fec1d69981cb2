// Shared internals of the software x87 unit: the unit's state, raising
// exceptions, operand classes, and the one rounding step every arithmetic
// result goes through. x87.h includes this header (and the inline operations
// at its end) so that callers in other layers compile the normal-operand paths
// in place; nothing outside src/x87 uses these names.
#pragma once

#include <bit>
#include <cstdint>

#include "x87/x87.h"

namespace heron::x87::detail {

// ---- The unit's state (defined in unit.cpp) ----------------------------------

// One per thread, as the hardware unit's registers are: a case starts by
// initialising it (fpenv::reset_fpu) and points its hook at itself. constinit
// tells every user that no dynamic initialiser exists, so an access is a
// thread-pointer load plus the field's offset, without a check for one on the
// hot path.
struct Unit {
  std::uint16_t control;  // FLDCW word; only its six mask bits vary
  std::uint16_t status;   // sticky exception flags
  // The flags already set in the status word and masked in the control word:
  // raising only these changes nothing. Kept by every writer of the two words
  // (unit.cpp), so that the common raise() reads one word instead of two.
  std::uint16_t quiet;
  FaultHook hook;
  // What the hook is called with: the running case's own part for its faults
  // (the one pointer from the thread to the case it runs).
  void* hook_context;
};
extern thread_local constinit Unit unit;

// Calls the hook with the unmasked exceptions among `raised`; never returns.
[[noreturn]] void fault(std::uint16_t raised);

// The rare part of raise(): sets the flags and faults on an unmasked one.
void record(std::uint16_t flags);

// Records `flags` in the status word; an unmasked one is a fault and the
// operation delivers nothing. Only the flags raised now are checked: a flag
// left from before that a later control word unmasks (which the hardware
// would report at its next instruction) does not arise here, as the control
// word is loaded right after the unit is initialised.
inline void raise(std::uint16_t flags) {
  // One test on the common path, where the flags are already set and masked.
  // (Storing the sticky flags every time would chain each operation to the
  // previous one through memory.)
  if (flags & ~unit.quiet) [[unlikely]]
    record(flags);
}

inline bool masked(std::uint16_t flag) {
  return (unit.control & flag) != 0;
}

// ---- Encodings ----------------------------------------------------------------

inline constexpr std::uint64_t integer_bit = 1ull << 63;
inline constexpr std::uint64_t quiet_bit = 1ull << 62;
inline constexpr std::int32_t bias = Extended::exponent_bias;
inline constexpr std::int32_t max_exponent = Extended::exponent_max;

// A finite non-zero normal number: the common case every operation tests first.
inline bool is_normal(Extended a) {
  return static_cast<std::uint16_t>(a.exponent_field() - 1) < max_exponent - 1 &&
         (a.significand & integer_bit);
}

// In this order: every class from quiet_nan on makes the result a NaN.
enum class Class : std::uint8_t {
  zero,
  denormal,  // also the pseudo-denormal (field 0, integer bit set), which the
             // hardware accepts as a denormal operand of exponent 1
  normal,
  infinity,
  quiet_nan,
  signalling_nan,
  unsupported,  // unnormal, pseudo-infinity, pseudo-NaN: the hardware rejects
                // these as an invalid operation, and so does this unit
};

inline Class classify(Extended a) {
  const std::uint16_t e = a.exponent_field();
  const std::uint64_t s = a.significand;
  if (e == 0) return s == 0 ? Class::zero : Class::denormal;
  if (!(s & integer_bit)) return Class::unsupported;
  if (e != max_exponent) return Class::normal;
  if (s == integer_bit) return Class::infinity;
  return (s & quiet_bit) ? Class::quiet_nan : Class::signalling_nan;
}

inline bool is_nan_class(Class c) {
  return c == Class::quiet_nan || c == Class::signalling_nan;
}

inline Extended pack(bool sign, std::int32_t exponent, std::uint64_t significand) {
  return Extended::from_fields(sign, static_cast<std::uint16_t>(exponent), significand);
}
inline Extended infinity(bool sign) {
  return pack(sign, max_exponent, integer_bit);
}
inline Extended zero(bool sign) {
  return pack(sign, 0, 0);
}

// A finite non-zero operand with its significand normalised (integer bit set);
// a denormal gets an exponent of 1 or below.
struct Unpacked {
  std::int32_t exponent;
  std::uint64_t significand;
};
inline Unpacked unpack(Extended a) {
  const std::int32_t e = a.exponent_field();
  if (e != 0) return {e, a.significand};
  const int shift = std::countl_zero(a.significand);
  return {1 - shift, a.significand << shift};
}

// ---- NaN operands and invalid operations ---------------------------------------

// The result of an operation with a NaN or unsupported operand among a, b
// (either may be the only one), raising invalid as the hardware does.
Extended propagate_nan(Extended a, Extended b);
Extended propagate_nan(Extended a);
// The masked response to an invalid operation (or the fault).
Extended invalid_result();

// ---- Rounding -----------------------------------------------------------------

// The ties-to-even decision for a value kept:extra, where extra holds the
// discarded bits left-aligned (top bit: the round bit; the rest: sticky):
// round up above half, or at exactly half when the kept part is odd, that is
// when extra exceeds 2^63 - 1 for an odd kept part and 2^63 for an even one.
// One comparison, which the compiler turns into a carry added in place (the
// round bit of a random result is a coin toss, so no branch).
inline bool rounds_up(std::uint64_t kept, std::uint64_t extra) {
  return extra > integer_bit - (kept & 1);
}

// The flags for a result whose discarded part is `extra`: inexact or none.
inline std::uint16_t inexact_if(std::uint64_t extra) {
  return extra != 0 ? flag_inexact : 0;
}

// Rounds significand:extra (the value significand + extra / 2^64, in units of
// the last place of exponent `exponent`) to 64 bits, to nearest even, and packs
// it, raising overflow, underflow and inexact as the hardware does. The
// significand is normalised (integer bit set); the exponent may lie outside
// the format's range either way. The top bit of `extra` is the round bit, the
// rest are sticky.
Extended round_pack_slow(bool sign, std::int32_t exponent, std::uint64_t significand,
                         std::uint64_t extra);

[[gnu::always_inline]] inline Extended round_pack(bool sign, std::int32_t exponent,
                                                  std::uint64_t significand, std::uint64_t extra) {
  if (static_cast<std::uint32_t>(exponent - 1) < max_exponent - 2) [[likely]] {
    // Normal result, not at the top binade: a carry out of the significand
    // cannot overflow.
    raise(inexact_if(extra));
    significand += rounds_up(significand, extra);
    if (significand == 0) [[unlikely]] {
      significand = integer_bit;
      ++exponent;
    }
    return pack(sign, exponent, significand);
  }
  return round_pack_slow(sign, exponent, significand, extra);
}

// Right shift of significand:extra by `count` (>= 1) with the bits shifted out
// of extra jammed into its lowest bit, so that "zero", "exactly half" and
// "above half" stay distinguishable at the new rounding position.
inline void shift_right_jam(std::uint64_t& significand, std::uint64_t& extra, std::int32_t count) {
  if (count < 64) {
    const std::uint64_t lost = extra << (64 - count);
    extra = (significand << (64 - count)) | (extra >> count) | (lost != 0);
    significand >>= count;
  } else if (count == 64) {
    extra = significand | (extra != 0);
    significand = 0;
  } else if (count < 128) {
    const std::uint64_t lost = (significand << (128 - count)) | extra;
    extra = (significand >> (count - 64)) | (lost != 0);
    significand = 0;
  } else {
    extra = (significand | extra) != 0;
    significand = 0;
  }
}

// The tail of rounding a tiny result, shared by the arithmetic (64-bit
// significands) and the double store (53 bits): kept:extra, normalised to
// `width` bits with a biased exponent of 0 or below, is denormalised to the
// format's smallest exponent and rounded; underflow and inexact are raised as
// the hardware does. Returns the rounded significand, whose bit `width` - 1
// is set when rounding carried it up to the smallest normal.
std::uint64_t round_tiny(std::int32_t exponent, std::uint64_t kept, std::uint64_t extra, int width);

}  // namespace heron::x87::detail

#include "x87/inline_ops.h"
