// The formula as two blocks of hardware instructions, with the tests that
// make its answer the software unit's (x87hw.h).
#include <atomic>
#include <cstdint>
#include <cstring>

#include "x87/chain.h"
#include "x87hw/x87hw.h"

#if HERON_X87_HARDWARE_PATH && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define HERON_X87HW_ASM 1
#endif

namespace heron::x87hw {

#if HERON_X87HW_ASM
namespace {

// The software unit's setting: 64-bit significands, rounding to nearest,
// every exception masked.
constexpr std::uint16_t control = 0x037F;
constexpr std::uint16_t inexact = 0x20;
// Halving by multiplying: the same exact result as the program's division by
// 2 for every sum that gets through the tests below, and faster.
constexpr float half = 0.5f;

std::uint64_t bits_of(const double& d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// The sides taken: positive normal doubles from 2^-300 to below 2^301. Any
// other side goes to the software unit; see run_on_hardware for why.
bool side_taken(std::uint64_t bits) {
  constexpr std::uint64_t lowest = 1023 - 300, highest = 1023 + 300;
  return (bits >> 52) - lowest <= highest - lowest;  // the sign bit makes it fail
}

// A stored double whose exponent field lies in [2, 0x7FD].
bool stored_well_inside(std::uint64_t bits) {
  return ((bits >> 52) & 0x7FF) - 2 < 0x7FC;
}

// ((pe - a) * pe) * (pe - b) * (pe - c) on the register stack, pe loaded
// from p: the steps before the root, shared by both paths below.
#define HERON_RADICAND       \
  "fldl %[p]\n\t"          \
  "fld %%st(0)\n\t"        \
  "fsubl %[a]\n\t"         \
  "fmul %%st(1), %%st\n\t" \
  "fld %%st(1)\n\t"        \
  "fsubl %[b]\n\t"         \
  "fmulp\n\t"              \
  "fxch\n\t"               \
  "fsubl %[c]\n\t"         \
  "fmulp\n\t"

}  // namespace

namespace detail {

// Why the answer is the software unit's. With the sides positive and from
// 2^-300 to 2^301, p lies from 1.5 * 2^-300 to about 1.5 * 2^302. When p
// exceeds every side, each p - x is a positive exact difference of two
// doubles that are multiples of 2^-352, so at least 2^-352; the product
// lies from 2^-1356 to 2^1212 and s from 2^-678 to 2^606. So no step meets
// a zero, a denormal, a negative root or a result beyond either range, on
// the hardware or in the software chain: the chain completes, and both
// compute each correctly rounded result, the same bits. The only flag either
// raises is inexact. The chain raises it when any step was inexact; the
// hardware's own flag cannot tell this cheaply (clearing it costs as much as
// the software formula), so the store of s stands witness: when s is not
// the root exactly, that step was inexact. The rare formula whose every step
// was exact, and a p not above every side, are refused, and the software
// chain runs; but a p below a side makes that factor negative (the others
// are then positive or zero), and when none is zero the product keeps the
// same bounds, so the root's operand is the software unit's too and goes to
// the caller, whose root on the software unit faults as the steps would.
//
// The hardware's control word is set only when it is not already the one
// wanted, and put back. Its status word keeps the inexact flag the
// arithmetic raised, as any inexact arithmetic of the caller would; no other
// flag can arise.
Answer run_on_hardware(Variables& v, x87::Extended& negative_root) {
  const std::uint64_t a = bits_of(v.a), b = bits_of(v.b), c = bits_of(v.c);
  if (!side_taken(a) || !side_taken(b) || !side_taken(c)) return Answer::refused;

  // A caller who unmasked inexact on the hardware would take the flag left
  // behind as a fault at their next instruction: not for them.
  std::uint16_t saved;
  asm volatile("fnstcw %0" : "=m"(saved));
  if (!(saved & inexact)) return Answer::refused;
  const bool own_control = saved != control;
  if (own_control) asm volatile("fldcw %0" : : "m"(control));

  // p = ((a + b) + c) / 2, stored.
  std::uint64_t p;
  asm volatile(
      "fldl %[a]\n\t"
      "faddl %[b]\n\t"
      "faddl %[c]\n\t"
      "fmuls %[half]\n\t"
      "fstpl %[p]"
      : [p] "=m"(p)
      : [a] "m"(v.a), [b] "m"(v.b), [c] "m"(v.c), [half] "m"(half)
      : "st");

  // Positive doubles compare as their bits do.
  bool answered = p > a && p > b && p > c;
  bool negative = false;
  std::uint64_t s;
  if (!answered && (p < a || p < b || p < c)) {
    // The radicand alone, as the steps before the root compute it.
    struct {
      std::uint64_t significand;
      std::uint16_t sign_exponent;
    } t;
    asm volatile(
        HERON_RADICAND
        "fstpt %[t]"
        : [t] "=m"(t)
        : [p] "m"(p), [a] "m"(v.a), [b] "m"(v.b), [c] "m"(v.c)
        : "st", "st(1)", "st(2)");
    // Negative and not zero (a zero factor makes it zero, whose root is no fault).
    if ((t.sign_exponent & 0x8000) != 0 && (t.sign_exponent & 0x7FFF) != 0) {
      negative_root = x87::Extended::from_fields(
          true, static_cast<std::uint16_t>(t.sign_exponent & 0x7FFF), t.significand);
      std::memcpy(&v.p, &p, sizeof p);
      negative = true;
    }
  }
  if (answered) {
    // s = sqrt(((pe - a) * pe) * (pe - b) * (pe - c)), pe reloaded from p;
    // `exact` when the stored s equals the root.
    bool exact;
    asm volatile(
        HERON_RADICAND
        "fsqrt\n\t"
        "fstl %[s]\n\t"
        "fldl %[s]\n\t"
        "fucomip %%st(1), %%st\n\t"
        "fstp %%st(0)"
        : [s] "=m"(s), "=@ccz"(exact)
        : [p] "m"(p), [a] "m"(v.a), [b] "m"(v.b), [c] "m"(v.c)
        : "st", "st(1)", "st(2)", "cc");
    answered = !exact && stored_well_inside(s);
  }
  if (own_control) asm volatile("fldcw %0" : : "m"(saved));
  if (!answered) return negative ? Answer::negative_root : Answer::refused;

  std::memcpy(&v.p, &p, sizeof p);
  std::memcpy(&v.s, &s, sizeof s);
  x87::Chain::completed_elsewhere(true);
  return Answer::answered;
}

}  // namespace detail

#else

namespace detail {
Answer run_on_hardware(Variables&, x87::Extended&) {
  return Answer::refused;
}
}  // namespace detail

#endif

namespace {
std::atomic<bool> software_only{false};
}  // namespace

bool in_use() {
  return !software_only.load(std::memory_order_relaxed) && self_test_passed();
}

void use_software_only(bool on) {
  software_only.store(on, std::memory_order_relaxed);
}

}  // namespace heron::x87hw
