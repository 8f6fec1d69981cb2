#include <cstdlib>

#include "fpenv/fpenv.h"
#include "fpenv/platform_faults.h"
#include "x87/x87.h"

namespace heron::fpenv {
namespace {

// Process-wide, like the single registration of the legacy handler. Written
// only at install/remove and by the run as it moves between steps.
RunError installed_run_error = nullptr;
x87::FaultHook replaced_hook = nullptr;
bool installed = false;
volatile std::uint32_t current_fault_site = detail::unknown_fault_address;

void software_unit_fault(std::uint32_t fault_code) {
  fault_handler(FaultRecord{fault_code, 0, current_fault_site});
}

}  // namespace

void set_fault_site(std::uint32_t address) { current_fault_site = address; }

void install_fault_handler(RunError run_error) {
  installed_run_error = run_error;
  replaced_hook = x87::fault_hook();
  x87::set_fault_hook(&software_unit_fault);
  detail::reset_ending();
  detail::install_platform_handlers();
  installed = true;
}

void remove_fault_handler() {
  if (!installed) return;
  installed = false;
  detail::remove_platform_handlers();
  x87::set_fault_hook(replaced_hook);
}

void fault_handler(const FaultRecord& record) {
  // Before anything else runs: discard the pending fault and reload the word.
  reset_fpu();
  const std::uint8_t number = fault_to_error(record.code);
  const std::uint32_t address = record.address != 0 ? record.address : detail::unknown_fault_address;
  if (installed_run_error != nullptr) installed_run_error(number, address);
  // run_error never returns; without one there is nobody to report to.
  std::_Exit(number);
}

}  // namespace heron::fpenv
