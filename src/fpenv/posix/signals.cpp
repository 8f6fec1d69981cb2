// Real processor faults on POSIX: signals stand in for structured exception
// handling. Each signal becomes the Windows status code the legacy platform
// would have raised for the same event, so fault_to_error maps it as there.
#include <signal.h>
#include <sys/resource.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "fpenv/fpenv.h"
#include "fpenv/platform_faults.h"
#include "x87/x87.h"

namespace heron::fpenv::detail {
namespace {

constexpr std::uint32_t status_access_violation = 0xC0000005;
constexpr std::uint32_t status_stack_overflow = 0xC00000FD;
constexpr std::uint32_t status_array_bounds_exceeded = 0xC000008C;
constexpr std::uint32_t status_integer_divide_by_zero = 0xC0000094;
constexpr std::uint32_t status_integer_overflow = 0xC0000095;
constexpr std::uint32_t status_privileged_instruction = 0xC0000096;
constexpr std::uint32_t status_illegal_instruction = 0xC000001D;  // not in the table: 255
constexpr std::uint32_t status_control_c_exit = 0xC000013A;

constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT};
constexpr std::size_t signal_count = sizeof(handled_signals) / sizeof(handled_signals[0]);

// The handler runs on its own stack, so that a stack overflow can still be
// reported. Static: no heap, and it must outlive every fault.
alignas(16) unsigned char alternate_stack[64 * 1024];
stack_t replaced_stack;
struct sigaction replaced_actions[signal_count];
struct sigaction replaced_sigpipe;

// The lowest address the main stack may grow to, estimated at install time
// from the stack limit; 0 when the stack is unlimited.
std::uintptr_t stack_floor = 0;
constexpr std::uintptr_t guard_band = 1024 * 1024;  // the kernel's guard gap and some slack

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
  if (stack_floor != 0 && data + guard_band >= stack_floor && data <= stack_floor + guard_band) {
    return true;
  }
  return sp != 0 && data <= sp + 256 && sp - data < guard_band;
}

std::uint32_t fpe_code(int si_code) {
  switch (si_code) {
    case FPE_INTDIV: return status_integer_divide_by_zero;
    case FPE_INTOVF: return status_integer_overflow;
    case FPE_FLTDIV: return x87::status_float_divide_by_zero;
    case FPE_FLTOVF: return x87::status_float_overflow;
    case FPE_FLTUND: return x87::status_float_underflow;
    case FPE_FLTRES: return x87::status_float_inexact_result;
    case FPE_FLTINV: return x87::status_float_invalid_operation;
    case FPE_FLTSUB: return status_array_bounds_exceeded;
    default: return status_illegal_instruction;
  }
}

std::uint32_t fault_code_of(int signal, const siginfo_t* info, const Registers& regs) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return is_stack_overflow(reinterpret_cast<std::uintptr_t>(info->si_addr), regs.sp)
                 ? status_stack_overflow
                 : status_access_violation;
    case SIGFPE: return fpe_code(info->si_code);
    case SIGILL:
      return info->si_code == ILL_PRVOPC ? status_privileged_instruction
                                         : status_illegal_instruction;
    case SIGINT: return status_control_c_exit;
    default: return status_illegal_instruction;
  }
}

void on_signal(int signal, siginfo_t* info, void* context) {
  const Registers regs = registers_of(context);
  // The report shows 32 bits of the faulting code address, as on the legacy
  // platform; fault_handler puts a fixed one in for 0.
  const auto address = static_cast<std::uint32_t>(regs.pc);
  fault_handler(FaultRecord{fault_code_of(signal, info, regs), 0, address});
}

void estimate_stack_floor() {
  struct rlimit limit;
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  stack_floor = 0;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < here) {
    stack_floor = here - static_cast<std::uintptr_t>(limit.rlim_cur);
  }
}

}  // namespace

void install_platform_handlers() {
  estimate_stack_floor();
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  stack.ss_flags = 0;
  sigaltstack(&stack, &replaced_stack);

  struct sigaction action{};
  action.sa_sigaction = &on_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < signal_count; ++i) {
    sigaction(handled_signals[i], &action, &replaced_actions[i]);
  }
  // A closed standard output must not kill the run while it writes its
  // report: the write fails instead, and write failures there are ignored.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &replaced_sigpipe);
}

void remove_platform_handlers() {
  for (std::size_t i = 0; i < signal_count; ++i) {
    sigaction(handled_signals[i], &replaced_actions[i], nullptr);
  }
  sigaction(SIGPIPE, &replaced_sigpipe, nullptr);
  sigaltstack(&replaced_stack, nullptr);
}

}  // namespace heron::fpenv::detail
