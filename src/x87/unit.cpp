// The unit's state (internal.h): control word, status word and fault hook, with the
// instructions that manage them (FNINIT, FLDCW, FNSTSW, FNCLEX).
#include <cstdio>
#include <cstdlib>

#include "x87/internal.h"
#include "x87/x87.h"

namespace heron::x87 {

namespace detail {

thread_local constinit Unit unit{power_on_control, 0, 0, nullptr, nullptr};

namespace {
void update_quiet() {
  unit.quiet = unit.status & unit.control & all_flags;
}
}  // namespace

void record(std::uint16_t flags) {
  unit.status |= flags;
  update_quiet();
  if (const std::uint16_t unmasked = flags & ~unit.control & all_flags) fault(unmasked);
}

void fault(std::uint16_t raised) {
  if (unit.hook) unit.hook(unit.hook_context, raised);
  // No hook, or one that returned: the operation has no result to deliver.
  std::fprintf(stderr, "x87: unmasked floating-point exception flags 0x%02X without a fault hook\n",
               static_cast<unsigned>(raised));
  std::abort();
}

}  // namespace detail

void initialise() {
  detail::unit.control = power_on_control;
  detail::unit.status = 0;
  detail::update_quiet();
}

void initialise(std::uint16_t word) {
  detail::unit.status = 0;
  load_control_word(word);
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
  detail::unit.control = static_cast<std::uint16_t>((word & 0x1F3F) | 0x0040);
  detail::update_quiet();
}

std::uint16_t control_word() {
  return detail::unit.control;
}
std::uint16_t status_word() {
  return detail::unit.status;
}
void clear_exceptions() {
  detail::unit.status = 0;
  detail::update_quiet();
}
Environment store_environment() {
  return {detail::unit.control, detail::unit.status};
}
void load_environment(Environment environment) {
  load_control_word(environment.control);
  detail::unit.status = environment.status & all_flags;
  detail::update_quiet();
}
void set_fault_hook(FaultHook hook, void* context) {
  detail::unit.hook = hook;
  detail::unit.hook_context = context;
}
FaultHook fault_hook() {
  return detail::unit.hook;
}

}  // namespace heron::x87
