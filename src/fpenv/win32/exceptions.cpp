// Real processor faults on Windows: structured exception handling. The
// process's top-level exception filter stands in for the legacy outermost
// handler: the system calls it for a fault that no handler inside took, and
// only when no debugger is attached (a debugger gets the fault instead),
// which is what offering the fault to UnhandledExceptionFilter achieved.
// The fault code and address go to fault_handler unchanged: they are the
// codes fault_to_error was written for. Ctrl-C and Ctrl-Break arrive through
// the console control handler, as the legacy run saw them: 0xC000013A.
//
// The console handler runs on a thread of its own, at the same time as the
// run: it and the run's own end settle who ends the process (claim_interrupt,
// begin_ending), so a run prints one report whichever comes first.
#include <windows.h>

#include <atomic>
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

// The console handler's thread that took the end of the run; 0 until one did.
std::atomic<DWORD> interrupt_thread{0};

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
// whole process from there. Once the run has begun to end, the event is
// handled by doing nothing, so the system does not end the process either.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (!claim_interrupt()) return TRUE;
  interrupt_thread.store(GetCurrentThreadId());
  fault_handler(FaultRecord{status::control_c_exit, unknown_fault_address});
}

}  // namespace

void yield_to_interrupt() {
  // The handler's thread itself goes on to report; the run's thread (which
  // may see the claim before the handler has noted its thread) waits for it.
  if (interrupt_thread.load() == GetCurrentThreadId()) return;
  for (;;) Sleep(INFINITE);
}

void install_platform_handlers() {
  ULONG guarantee = reserved_stack;
  SetThreadStackGuarantee(&guarantee);
  SetUnhandledExceptionFilter(&on_unhandled_exception);
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

}  // namespace heron::fpenv::detail
