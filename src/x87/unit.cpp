// The unit's state: control word, status word and fault hook, with the
// instructions that manage them (FNINIT, FLDCW, FNSTSW, FNCLEX).
#include <cstdio>
#include <cstdlib>

#include "x87/internal.h"
#include "x87/x87.h"

namespace heron::x87 {

namespace detail {

thread_local constinit std::uint16_t control = power_on_control;
thread_local constinit std::uint16_t status = 0;

namespace {
FaultHook hook = nullptr;

// The code for the most urgent unmasked flag. Flags come together only as an
// overflow or underflow with its inexact result, where the overflow or
// underflow is reported; the rest follows the hardware's priority among the
// exceptions found before computing (invalid, zero divide, denormal).
std::uint32_t fault_code(std::uint16_t raised) {
  if (raised & flag_invalid) return status_float_invalid_operation;
  if (raised & flag_zero_divide) return status_float_divide_by_zero;
  if (raised & flag_denormal) return status_float_denormal_operand;
  if (raised & flag_overflow) return status_float_overflow;
  if (raised & flag_underflow) return status_float_underflow;
  return status_float_inexact_result;
}
}  // namespace

void record(std::uint16_t flags) {
  status |= flags;
  if (const std::uint16_t unmasked = flags & ~control & all_flags) fault(unmasked);
}

void fault(std::uint16_t raised) {
  const std::uint32_t code = fault_code(raised);
  if (hook) hook(code);
  // No hook, or one that returned: the operation has no result to deliver.
  std::fprintf(stderr, "x87: unmasked floating-point exception 0x%08X without a fault hook\n",
               static_cast<unsigned>(code));
  std::abort();
}

}  // namespace detail

void initialise() {
  detail::control = power_on_control;
  detail::status = 0;
}

void load_control_word(std::uint16_t word) {
  // Precision control (bits 8-9) must be 3 and rounding control (bits 10-11)
  // 0: the arithmetic implements only that setting.
  if ((word & 0x0F00) != 0x0300) {
    std::fprintf(stderr,
                 "x87: control word 0x%04X refused: only 64-bit precision with rounding to "
                 "nearest is implemented\n",
                 static_cast<unsigned>(word));
    std::abort();
  }
  // The reserved bit 6 reads back as set, as on the hardware.
  detail::control = static_cast<std::uint16_t>((word & 0x1F3F) | 0x0040);
}

std::uint16_t control_word() {
  return detail::control;
}
std::uint16_t status_word() {
  return detail::status;
}
void clear_exceptions() {
  detail::status = 0;
}
void set_fault_hook(FaultHook hook) {
  detail::hook = hook;
}
FaultHook fault_hook() {
  return detail::hook;
}

}  // namespace heron::x87
