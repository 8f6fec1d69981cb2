#include "fpenv/fpenv.h"
#include "fpenv/platform_faults.h"
#include "platform/platform.h"
#include "x87/x87.h"

namespace heron::fpenv {
namespace {

// The program's run, for real faults: written once at install, before any
// handler can fire. Not per thread: the process has one run.
FaultReturn* process_run = nullptr;

[[noreturn]] void end_with(FaultReturn* run, std::uint32_t code, std::uint32_t address) {
  // Before anything else runs: discard the pending fault and reload the word.
  reset_fpu();
  const std::uint8_t number = fault_to_error(code);
  if (address == 0) address = detail::unknown_fault_address;
  if (run != nullptr) run->end_with_error(*run, number, address);
  // A reporter never returns; without one there is nobody to report to.
  platform::exit_process(number);
}

void software_unit_fault(void* context, std::uint16_t unmasked_flags) {
  auto* run = static_cast<FaultReturn*>(context);
  end_with(run, unit_fault_code(unmasked_flags), run != nullptr ? run->step : 0);
}

}  // namespace

void attach_unit(FaultReturn& run) { x87::set_fault_hook(&software_unit_fault, &run); }

void install_fault_handler(FaultReturn& run) {
  process_run = &run;
  attach_unit(run);
  detail::reset_ending();
  detail::install_platform_handlers();
}

void fault_handler(const FaultRecord& record) { end_with(process_run, record.code, record.address); }

}  // namespace heron::fpenv
