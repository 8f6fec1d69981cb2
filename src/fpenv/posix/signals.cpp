// Real processor faults on POSIX: signals stand in for structured exception
// handling. Each signal becomes the Windows status code the legacy platform
// would have raised for the same event, so fault_to_error maps it as there.
//
// Only what the processor raised is a fault: SIGSEGV, SIGBUS, SIGFPE or SIGILL
// sent by another process (kill, sigqueue, tgkill) gets the disposition the
// process had before, as its sender meant. SIGINT is the console's Ctrl-C,
// from whomever it comes, unless it was ignored when the run started (a
// shell's background job): then it stays ignored. Once the run has begun to
// end, an interrupt is ignored too.
#include <signal.h>
#include <sys/resource.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "fpenv/fpenv.h"
#include "fpenv/platform_faults.h"
#include "fpenv/status_codes.h"

namespace heron::fpenv::detail {
namespace {

constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT};
constexpr std::size_t signal_count = sizeof(handled_signals) / sizeof(handled_signals[0]);

// The handler runs on its own stack, so that a stack overflow can still be
// reported. Static: no heap, and it must outlive every fault.
alignas(16) unsigned char alternate_stack[64 * 1024];
struct sigaction replaced_actions[signal_count];

// Near the top of the main stack, noted at install time; the stack limit is
// asked only when a memory fault needs it.
std::uintptr_t stack_top = 0;
constexpr std::uintptr_t guard_band = 1024 * 1024;  // the kernel's guard gap and some slack

// The lowest address the main stack may grow to; 0 when the stack is unlimited.
std::uintptr_t stack_floor() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= stack_top) {
    return 0;
  }
  return stack_top - static_cast<std::uintptr_t>(limit.rlim_cur);
}

struct Registers {
  std::uintptr_t pc = 0;
  std::uintptr_t sp = 0;
};

Registers registers_of(void* context) {
  Registers r;
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc == nullptr) return r;
#if defined(__x86_64__)
  r.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  r.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
  r.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#elif defined(__arm__)
  r.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.arm_pc);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.arm_sp);
#elif defined(__riscv)
  r.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.__gregs[REG_PC]);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.__gregs[REG_SP]);
#elif defined(__s390x__)
  r.pc = static_cast<std::uintptr_t>(uc->uc_mcontext.psw.addr);
  r.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[15]);
#endif
  return r;
}

// A memory fault is a stack overflow when it touches the guard area below
// the stack's limit, or lies just below the stack pointer of the faulting code.
bool is_stack_overflow(std::uintptr_t data, std::uintptr_t sp) {
  const std::uintptr_t floor = stack_floor();
  if (floor != 0 && data + guard_band >= floor && data <= floor + guard_band) return true;
  return sp != 0 && data <= sp + 256 && sp - data < guard_band;
}

std::uint32_t fpe_code(int si_code) {
  switch (si_code) {
    case FPE_INTDIV: return status::integer_divide_by_zero;
    case FPE_INTOVF: return status::integer_overflow;
    case FPE_FLTDIV: return status::float_divide_by_zero;
    case FPE_FLTOVF: return status::float_overflow;
    case FPE_FLTUND: return status::float_underflow;
    case FPE_FLTRES: return status::float_inexact_result;
    case FPE_FLTINV: return status::float_invalid_operation;
    case FPE_FLTSUB: return status::array_bounds_exceeded;
    default: return status::illegal_instruction;
  }
}

std::uint32_t fault_code_of(int signal, const siginfo_t* info, const Registers& regs) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return is_stack_overflow(reinterpret_cast<std::uintptr_t>(info->si_addr), regs.sp)
                 ? status::stack_overflow
                 : status::access_violation;
    case SIGFPE: return fpe_code(info->si_code);
    case SIGILL:
      return info->si_code == ILL_PRVOPC ? status::privileged_instruction
                                         : status::illegal_instruction;
    case SIGINT: return status::control_c_exit;
    default: return status::illegal_instruction;
  }
}

const struct sigaction* replaced_action(int signal) {
  for (std::size_t i = 0; i < signal_count; ++i) {
    if (handled_signals[i] == signal) return &replaced_actions[i];
  }
  return nullptr;
}

bool is_ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// A fault signal another process sent: what was there before heron takes it.
// Ignored stays ignored; otherwise that action is put back and the signal
// raised again, to arrive once this handler returns (the default action
// ends the process by the signal, with no report).
void pass_on(int signal) {
  const struct sigaction* replaced = replaced_action(signal);
  if (replaced == nullptr || is_ignored(*replaced)) return;
  sigaction(signal, replaced, nullptr);
  raise(signal);
}

void on_signal(int signal, siginfo_t* info, void* context) {
  if (signal == SIGINT) {
    // Ignored at start: one that came before install put the ignoring back.
    if (is_ignored(*replaced_action(SIGINT))) return;
    if (!claim_interrupt()) return;  // the run is ending already
  } else if (info == nullptr || info->si_code <= 0) {
    // SI_USER, SI_QUEUE, SI_TKILL and the like: not raised by the processor.
    pass_on(signal);
    return;
  }
  const Registers regs = registers_of(context);
  // The report shows 32 bits of the faulting code address, as on the legacy
  // platform; fault_handler puts a fixed one in for 0.
  const auto address = static_cast<std::uint32_t>(regs.pc);
  fault_handler(FaultRecord{fault_code_of(signal, info, regs), address});
}

}  // namespace

// The interrupt's handler runs on the thread it interrupted and never returns
// to it, so whoever finds the end claimed by an interrupt is that handler.
void yield_to_interrupt() {}

void install_platform_handlers() {
  stack_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  stack.ss_flags = 0;
  sigaltstack(&stack, nullptr);

  struct sigaction action{};
  action.sa_sigaction = &on_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < signal_count; ++i) {
    sigaction(handled_signals[i], &action, &replaced_actions[i]);
  }
  // An interrupt ignored at start stays ignored. (A fault signal ignored at
  // start keeps the handler: a real fault cannot be ignored, and only a sent
  // one is ignored, in pass_on.) A closed standard output needs nothing
  // here: write_file shields its writes from SIGPIPE.
  const struct sigaction* interrupt = replaced_action(SIGINT);
  if (is_ignored(*interrupt)) sigaction(SIGINT, interrupt, nullptr);
}

}  // namespace heron::fpenv::detail
