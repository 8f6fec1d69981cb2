// The hardware x87 unit of this machine, the reference the software unit is
// proved against. Each operation is one asm block: FNINIT (a clean register
// stack), load the control word, compute, read the status word and clear it,
// restore the all-masked word, store the result. The status word is read
// with the non-waiting FNSTSW before any waiting instruction, and the result
// is stored only under the masked word, so an unmasked exception shows in the
// flags without ever being delivered as a signal (and an operation that
// faulted, leaving the stack short or long, does no harm).
#pragma once

#include "control_words.h"
#include "long_double.h"

#if HERON_X87_HARDWARE

#include <cstdint>

#include "x87/x87.h"

namespace heron::x87::hardware {

using test::masked_control;

// FNINIT empties the whole register stack: tell the compiler.
#define X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

struct Result {
  Extended value;
  std::uint16_t flags;  // the six exception flags
};

namespace internal {
// Operands and results travel through memory as `long double`, the 80-bit
// image FLDT and FSTPT use.
inline long double image(Extended a) {
  return test::to_long_double(a);
}
inline Extended value(long double m) {
  return test::from_long_double(m);
}
inline std::uint16_t flags(std::uint16_t sw) {
  return sw & all_flags;
}
}  // namespace internal

// st(0) = a, st(1) = b; `insn` leaves st(0) op st(1) in st(0). (The forms with
// st(0) as destination are the ones whose AT&T operand order is unambiguous.)
#define HERON_HW_BINARY(name, insn)                                                    \
  inline Result name(Extended a, Extended b, std::uint16_t control = masked_control) { \
    long double ma = internal::image(a), mb = internal::image(b), mr = 0;              \
    std::uint16_t sw;                                                                  \
    asm volatile(                                                                      \
        "fninit\n\t"                                                                   \
        "fldcw %[cw]\n\t"                                                              \
        "fldt %[b]\n\t"                                                                \
        "fldt %[a]\n\t" insn                                                           \
        "\n\t"                                                                         \
        "fnstsw %[sw]\n\t"                                                             \
        "fnclex\n\t"                                                                   \
        "fldcw %[masked]\n\t"                                                          \
        "fstpt %[r]\n\t"                                                               \
        "fstp %%st(0)"                                                                 \
        : [r] "=m"(mr), [sw] "=m"(sw)                                                  \
        : [a] "m"(ma), [b] "m"(mb), [cw] "m"(control), [masked] "m"(masked_control)    \
        : X87_CLOBBERS);                                                               \
    return {internal::value(mr), internal::flags(sw)};                                 \
  }

HERON_HW_BINARY(add, "fadd %%st(1), %%st")
HERON_HW_BINARY(subtract, "fsub %%st(1), %%st")
HERON_HW_BINARY(multiply, "fmul %%st(1), %%st")
HERON_HW_BINARY(divide, "fdiv %%st(1), %%st")
#undef HERON_HW_BINARY

#define HERON_HW_UNARY(name, insn)                                         \
  inline Result name(Extended a, std::uint16_t control = masked_control) { \
    long double ma = internal::image(a), mr = 0;                           \
    std::uint16_t sw;                                                      \
    asm volatile(                                                          \
        "fninit\n\t"                                                       \
        "fldcw %[cw]\n\t"                                                  \
        "fldt %[a]\n\t" insn                                               \
        "\n\t"                                                             \
        "fnstsw %[sw]\n\t"                                                 \
        "fnclex\n\t"                                                       \
        "fldcw %[masked]\n\t"                                              \
        "fstpt %[r]"                                                       \
        : [r] "=m"(mr), [sw] "=m"(sw)                                      \
        : [a] "m"(ma), [cw] "m"(control), [masked] "m"(masked_control)     \
        : X87_CLOBBERS);                                                   \
    return {internal::value(mr), internal::flags(sw)};                     \
  }

HERON_HW_UNARY(square_root, "fsqrt")
HERON_HW_UNARY(round_to_integer, "frndint")
HERON_HW_UNARY(negate, "fchs")
HERON_HW_UNARY(absolute, "fabs")
#undef HERON_HW_UNARY

// Loads from memory of the given type.
#define HERON_HW_LOAD(name, type, insn)                                \
  inline Result name(type v, std::uint16_t control = masked_control) { \
    long double mr = 0;                                                \
    std::uint16_t sw;                                                  \
    asm volatile(                                                      \
        "fninit\n\t"                                                   \
        "fldcw %[cw]\n\t" insn                                         \
        " %[v]\n\t"                                                    \
        "fnstsw %[sw]\n\t"                                             \
        "fnclex\n\t"                                                   \
        "fldcw %[masked]\n\t"                                          \
        "fstpt %[r]"                                                   \
        : [r] "=m"(mr), [sw] "=m"(sw)                                  \
        : [v] "m"(v), [cw] "m"(control), [masked] "m"(masked_control)  \
        : X87_CLOBBERS);                                               \
    return {internal::value(mr), internal::flags(sw)};                 \
  }

HERON_HW_LOAD(load_double, double, "fldl")
// A double by its memory image, which no x87 register has touched.
HERON_HW_LOAD(load_double_bits, std::uint64_t, "fldl")
HERON_HW_LOAD(load_int32, std::int32_t, "fildl")
HERON_HW_LOAD(load_int64, std::int64_t, "fildll")
#undef HERON_HW_LOAD

// Stores to memory; with an unmasked exception the memory keeps `fill`.
template <class T>
struct StoreResult {
  T value;
  std::uint16_t flags;
};

inline StoreResult<std::uint64_t> store_double(Extended a, std::uint16_t control = masked_control,
                                               std::uint64_t fill = 0) {
  const long double ma = internal::image(a);
  std::uint64_t r = fill;
  std::uint16_t sw;
  asm volatile(
      "fninit\n\t"
      "fldcw %[cw]\n\t"
      "fldt %[a]\n\t"
      "fstpl %[r]\n\t"
      "fnstsw %[sw]\n\t"
      "fnclex\n\t"
      "fldcw %[masked]"
      : [r] "+m"(r), [sw] "=m"(sw)
      : [a] "m"(ma), [cw] "m"(control), [masked] "m"(masked_control)
      : X87_CLOBBERS);
  return {r, internal::flags(sw)};
}

inline StoreResult<std::int64_t> store_int64(Extended a, std::uint16_t control = masked_control,
                                             std::int64_t fill = 0) {
  const long double ma = internal::image(a);
  std::int64_t r = fill;
  std::uint16_t sw;
  asm volatile(
      "fninit\n\t"
      "fldcw %[cw]\n\t"
      "fldt %[a]\n\t"
      "fistpll %[r]\n\t"
      "fnstsw %[sw]\n\t"
      "fnclex\n\t"
      "fldcw %[masked]"
      : [r] "+m"(r), [sw] "=m"(sw)
      : [a] "m"(ma), [cw] "m"(control), [masked] "m"(masked_control)
      : X87_CLOBBERS);
  return {r, internal::flags(sw)};
}

// FUCOMPP leaves C3 C2 C0 = 000 greater, 001 less, 100 equal, 111 unordered.
inline StoreResult<Ordering> compare(Extended a, Extended b,
                                     std::uint16_t control = masked_control) {
  const long double ma = internal::image(a), mb = internal::image(b);
  std::uint16_t sw;
  asm volatile(
      "fninit\n\t"
      "fldcw %[cw]\n\t"
      "fldt %[b]\n\t"
      "fldt %[a]\n\t"
      "fucompp\n\t"
      "fnstsw %[sw]\n\t"
      "fnclex\n\t"
      "fldcw %[masked]"
      : [sw] "=m"(sw)
      : [a] "m"(ma), [b] "m"(mb), [cw] "m"(control), [masked] "m"(masked_control)
      : X87_CLOBBERS);
  const bool c0 = sw & 0x0100, c2 = sw & 0x0400, c3 = sw & 0x4000;
  const Ordering order = c2   ? Ordering::unordered
                         : c3 ? Ordering::equal
                         : c0 ? Ordering::less
                              : Ordering::greater;
  return {order, internal::flags(sw)};
}

}  // namespace heron::x87::hardware

#endif
