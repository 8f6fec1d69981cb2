// A test-only program linked with heron's own libraries: it starts up as
// heron does, then commits the fault named by its argument, so the tests can
// see real processor faults end the run with the report and status. heron
// itself takes no arguments and has no way to crash on purpose.
#include <signal.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstring>

#include "fpenv/fpenv.h"
#include "run/run.h"

namespace {

int* volatile nowhere = nullptr;

// Uninstrumented: the sanitizers would report the store themselves instead
// of letting the processor fault.
__attribute__((no_sanitize("address", "undefined"))) void write_through_null() { *nowhere = 1; }

void divide_integer_by_zero() {
#if defined(__x86_64__) || defined(__i386__)
  // In assembly, so no sanitizer or optimiser can step in before the trap.
  int quotient = 1;
  int divisor = 0;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx");
#else
  raise(SIGFPE);  // this architecture's division does not trap
#endif
}

// Deep recursion with a frame the optimiser cannot drop; the volatile limit
// is never reached before the stack runs out.
volatile int recursion_limit = 1 << 30;
int recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= recursion_limit) return frame[0];
  return recurse(depth + 1) + frame[0];
}

// Ctrl-C as the console delivers it. On Windows the event goes to every
// process of the console (the signal tests give the probe one of its own),
// and a handler thread ends the run; the wait is bounded so that a missed
// event ends the probe normally instead of hanging the test.
void interrupt(unsigned wait_ms = 10000) {
#if defined(_WIN32)
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  Sleep(wait_ms);
#else
  (void)wait_ms;
  raise(SIGINT);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  heron::run::RunState run;
  heron::run::start_up(run);
  const char* fault = argc > 1 ? argv[1] : "";
  if (std::strcmp(fault, "null-write") == 0) write_through_null();
  if (std::strcmp(fault, "divide-by-zero") == 0) divide_integer_by_zero();
  if (std::strcmp(fault, "stack-overflow") == 0) recurse(0);
  if (std::strcmp(fault, "interrupt") == 0) interrupt();
  if (std::strcmp(fault, "interrupt-while-ending") == 0) {
    // The run has begun to end: the Ctrl-C (on Windows, the handler's own
    // thread) must stand aside, and the run ends with 0 and no report.
    heron::fpenv::begin_ending();
    interrupt(2000);
  }
  heron::run::end_run();
}
