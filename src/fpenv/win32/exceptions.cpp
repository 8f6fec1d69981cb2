// Real processor faults on Windows: structured exception handling. The
// process's top-level exception filter stands in for the legacy outermost
// handler: the system calls it for a fault that no handler inside took, and
// only when no debugger is attached (a debugger gets the fault instead),
// which is what offering the fault to UnhandledExceptionFilter achieved.
// The fault code and address go to fault_handler unchanged: they are the
// codes fault_to_error was written for. Ctrl-C and Ctrl-Break arrive through
// the console control handler, as the legacy run saw them: 0xC000013A.
#include <windows.h>

#include <cstdint>

#include "fpenv/fpenv.h"
#include "fpenv/platform_faults.h"
#include "fpenv/status_codes.h"

namespace heron::fpenv::detail {
namespace {

// Set while the system unwinds; a handler called then must stand aside.
constexpr DWORD unwinding_flags = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
// Stack kept free for the report after a stack overflow: the handler, the
// report and the exit run on what is left of the overflowed stack.
constexpr ULONG reserved_stack = 64 * 1024;

std::uint32_t address_of(const EXCEPTION_RECORD& record) {
  // The report shows 32 bits of the code address, as on the legacy platform.
  const auto address = static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
  return address;  // fault_handler puts a fixed one in for 0
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if ((record.ExceptionFlags & unwinding_flags) != 0) return EXCEPTION_CONTINUE_SEARCH;
  fault_handler(FaultRecord{static_cast<std::uint32_t>(record.ExceptionCode), address_of(record)});
}

// Runs on a thread the system starts for the event; fault_handler ends the
// whole process from there.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  fault_handler(FaultRecord{status::control_c_exit, unknown_fault_address});
}

}  // namespace

void install_platform_handlers() {
  ULONG guarantee = reserved_stack;
  SetThreadStackGuarantee(&guarantee);
  SetUnhandledExceptionFilter(&on_unhandled_exception);
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

}  // namespace heron::fpenv::detail
