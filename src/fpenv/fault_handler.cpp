#include "fpenv/fpenv.h"
#include "fpenv/platform_faults.h"
#include "platform/platform.h"
#include "x87/x87.h"

namespace heron::fpenv {
namespace {

// The process's reporter, for real faults: written once at install.
ErrorReporter process_reporter = nullptr;
// Each thread's unit reports through its own run.
thread_local ErrorReporter unit_reporter = nullptr;
thread_local FaultSite unit_site = nullptr;

[[noreturn]] void end_with(ErrorReporter report, std::uint32_t code, std::uint32_t address) {
  // Before anything else runs: discard the pending fault and reload the word.
  reset_fpu();
  const std::uint8_t number = fault_to_error(code);
  if (address == 0) address = detail::unknown_fault_address;
  if (report != nullptr) report(number, address);
  // A reporter never returns; without one there is nobody to report to.
  platform::exit_process(number);
}

void software_unit_fault(std::uint16_t unmasked_flags) {
  end_with(unit_reporter, unit_fault_code(unmasked_flags), unit_site != nullptr ? unit_site() : 0);
}

}  // namespace

void attach_unit(ErrorReporter report, FaultSite site) {
  unit_reporter = report;
  unit_site = site;
  x87::set_fault_hook(&software_unit_fault);
}

void install_fault_handler(ErrorReporter report, FaultSite site) {
  process_reporter = report;
  attach_unit(report, site);
  detail::install_platform_handlers();
}

void fault_handler(const FaultRecord& record) { end_with(process_reporter, record.code, record.address); }

}  // namespace heron::fpenv
