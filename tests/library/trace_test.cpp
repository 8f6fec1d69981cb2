// trace_case: its end is run_case's outcome on the program's table and on
// random inputs; its steps chain into each other and redo to the same bits on
// the unit; hand-checked cases of why a port differs; the digits of an
// extended value against the hardware's long double printing.
#include <gtest/gtest.h>
#include <heron/heron.h>
#include <heron/trace.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "random_inputs.h"
#include "run_cases.h"
#include "x87/x87.h"

// This thread's allocations, counted, so a test can see that tracing makes none.
namespace {
thread_local std::size_t allocations = 0;
}  // namespace
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace heron_test {
namespace {

using heron::Extended80;
using heron::StepKind;
using heron::Trace;
using heron::TraceStep;

// The program's steps, in order, for a run that reaches its end.
constexpr StepKind full_path[] = {
    StepKind::read,        StepKind::store,    StepKind::read,     StepKind::store,
    StepKind::read,        StepKind::store,    StepKind::add,      StepKind::add,
    StepKind::divide,      StepKind::store,    StepKind::subtract, StepKind::multiply,
    StepKind::subtract,    StepKind::multiply, StepKind::subtract, StepKind::multiply,
    StepKind::square_root, StepKind::store,    StepKind::render};
constexpr char full_variables[] = {'a', 'a', 'b', 'b', 'c', 'c', 0, 0,   0,  'p',
                                   0,   0,   0,   0,   0,   0,   0, 's', 's'};

heron::x87::Extended unit_value(Extended80 v) {
  return {v.significand, v.sign_exponent};
}
bool same_bits(Extended80 a, Extended80 b) {
  return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

// The trace points into `input`, which must outlive it.
std::unique_ptr<Trace> trace_of(std::string_view input) {
  auto trace = std::make_unique<Trace>();
  heron::trace_case(input, *trace);
  return trace;
}

// Everything a trace must hold whatever the input: its end is run_case's; its
// steps are a prefix of the program's path, all done but a faulting last one;
// each arithmetic step redone on the unit gives its recorded result; each
// operand is the value the step before it left.
void expect_consistent(const std::string& input, const Trace& trace) {
  SCOPED_TRACE(heron::test::escaped(input));
  const heron::Outcome outcome = heron::run_case(input);
  ASSERT_EQ(trace.outcome.status, outcome.status);
  ASSERT_EQ(trace.outcome.report_bytes(), outcome.report_bytes());
  ASSERT_EQ(trace.outcome.output_bytes(), outcome.output_bytes());
  ASSERT_EQ(trace.outcome.output_written, outcome.output_written);

  ASSERT_LE(trace.step_count, std::size(full_path));
  if (outcome.status == 0) {
    ASSERT_EQ(trace.step_count, std::size(full_path));
  }
  for (std::size_t i = 0; i < trace.step_count; ++i) {
    const TraceStep& step = trace.steps[i];
    ASSERT_EQ(step.kind, full_path[i]) << i;
    ASSERT_EQ(step.variable, full_variables[i]) << i;
    // Only a fault ends a run inside a step, and it is the run's last.
    if (!step.completed) {
      ASSERT_EQ(i + 1, trace.step_count);
    }
    if (i == 0) continue;
    const TraceStep& before = trace.steps[i - 1];
    if (step.kind == StepKind::store && before.kind == StepKind::read) {
      ASSERT_TRUE(same_bits(step.operands[0], before.result)) << i;
    }
    if (step.kind == StepKind::add && i == 7) {
      ASSERT_TRUE(same_bits(step.operands[0], before.result));
    }
    if (step.kind == StepKind::multiply) {
      ASSERT_TRUE(same_bits(step.operands[0], before.result) ||
                  same_bits(step.operands[1], before.result));
    }
  }
  // The tokens the reads took lie in the input, after any earlier token.
  std::size_t end_of_last = 0;
  for (std::size_t i = 0; i < trace.step_count; ++i) {
    const TraceStep& step = trace.steps[i];
    if (step.kind != StepKind::read || !step.completed) continue;
    ASSERT_LE(step.token_offset + step.token_size, input.size());
    ASSERT_GE(step.token_offset, end_of_last);
    ASSERT_LE(step.token_size, 64u);
    for (const char ch : trace.token(step)) ASSERT_GT(static_cast<unsigned char>(ch), 32);
    end_of_last = step.token_offset + step.token_size;
  }
  if (outcome.status == 0) {
    // The render wrote the line's text; the stores' doubles are what the end printed.
    const TraceStep& render = trace.steps[18];
    ASSERT_EQ("s=" + std::string(render.text_view()) + "\r\n", std::string(outcome.output_bytes()));
  }
}

// Each completed arithmetic step, redone on the unit with every exception
// masked, gives the recorded result and flags.
void expect_steps_redo(const Trace& trace) {
  namespace x87 = heron::x87;
  x87::initialise();
  for (std::size_t i = 0; i < trace.step_count; ++i) {
    const TraceStep& step = trace.steps[i];
    if (!step.completed || step.kind == StepKind::read || step.kind == StepKind::render) continue;
    const x87::Extended a = unit_value(step.operands[0]), b = unit_value(step.operands[1]);
    x87::clear_exceptions();
    if (step.kind == StepKind::store) {
      ASSERT_EQ(x87::store_double_bits(a), step.stored) << i;
    } else {
      x87::Extended r;
      switch (step.kind) {
        case StepKind::add:
          r = x87::add(a, b);
          break;
        case StepKind::subtract:
          r = x87::subtract(a, b);
          break;
        case StepKind::multiply:
          r = x87::multiply(a, b);
          break;
        case StepKind::divide:
          r = x87::divide(a, b);
          break;
        default:
          r = x87::square_root(a);
          break;
      }
      ASSERT_EQ(r, unit_value(step.result)) << i;
    }
    ASSERT_EQ(x87::status_word(), step.flags) << i;
  }
}

TEST(TraceCase, TableEndsAsRunCase) {
  for (const RunCase& c : run_cases) {
    const auto trace = trace_of(c.input);
    expect_consistent(c.input, *trace);
    expect_steps_redo(*trace);
  }
}

std::uint64_t random_cases() {
  const char* text = std::getenv("HERON_TRACE_CASES");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : 20000;
}

TEST(TraceCase, RandomInputsEndAsRunCase) {
  std::mt19937_64 rng(20261216);
  auto trace = std::make_unique<Trace>();
  for (std::uint64_t i = 0; i < random_cases(); ++i) {
    const std::string input = random_input(rng);
    heron::trace_case(input, *trace);
    expect_consistent(input, *trace);
    expect_steps_redo(*trace);
    if (HasFatalFailure()) return;
  }
}

TEST(TraceCase, NoAllocation) {
  auto trace = std::make_unique<Trace>();
  static char text[heron::trace_json_room];
  const std::size_t before = allocations;
  for (const RunCase& c : run_cases) {
    heron::trace_case(c.input, *trace);
    heron::write_trace_text(*trace, text, sizeof text);
    heron::write_trace_json(*trace, text, sizeof text);
  }
  EXPECT_EQ(allocations, before);
}

// Hand-checked cases: where the program's path and each port's part, and why.
struct PortCase {
  const char* input;
  const char* program_line;
  std::size_t double_departs;  // a step index, or none
  std::size_t long_double_departs;
};
constexpr std::size_t none = heron::PortSummary::none;

TEST(TraceCase, WhereThePortsLeave) {
  const PortCase cases[] = {
      // Exact everywhere: no port leaves.
      {"3 4 5", "s=6.00", none, none},
      // (a + b) + c rounded once to double is not the extended sum rounded to double (the
      // hardware agrees); from there the double port's product turns negative.
      {"0.8 2.3 3.1", "s=0.00", 7, none},
      // strtod rounds 185e45 once; the conversion's extended value, stored, rounds twice. The
      // long double port reads the program's value, and leaves at the render, whose
      // scientific form no printf writes.
      {"185e45 185e45 185e45", "s= 1.4E+0094", 0, 18},
      // A side beyond the double range faults as it is stored: the ports go on.
      {"1e400 1 1", "Runtime error 205 at 0040103C", 1, 0},
      // A token that is no number ends the run at the reading's check.
      {"x 4 5", "Runtime error 106 at 00401057", 0, 0},
  };
  // The ports are the host's: these departures are those of IEEE double
  // arithmetic and of the x87 format behind long double.
  constexpr bool ieee_double = FLT_EVAL_METHOD == 0;
  constexpr bool x87_long_double = LDBL_MANT_DIG == 64;
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.input);
    const auto trace = trace_of(c.input);
    EXPECT_EQ(heron::result_line(trace->outcome), c.program_line);
    if (ieee_double) {
      EXPECT_EQ(trace->double_port.first_departure, c.double_departs);
      EXPECT_EQ(trace->double_port.same_line, c.double_departs == none);
    }
    if (x87_long_double) {
      EXPECT_EQ(trace->long_double_port.first_departure, c.long_double_departs);
    }
  }
  if (!ieee_double) return;
  // The double port's root of a negative product.
  const auto trace = trace_of("0.8 2.3 3.1");
  EXPECT_LT(trace->steps[15].double_port.value, 0);
  EXPECT_NE(trace->double_port.line_view().find("nan"), std::string_view::npos);
}

TEST(TraceCase, TokensAndFlagsAsRead) {
  const std::string input = "  3\t-4.50\r\n\x1a 5";
  const auto trace = trace_of(input);
  EXPECT_EQ(trace->token(trace->steps[0]), "3");
  EXPECT_EQ(trace->token(trace->steps[2]), "-4.50");
  EXPECT_EQ(trace->token(trace->steps[4]), "");  // Ctrl-Z ends the file: c is 0
  EXPECT_EQ(trace->steps[0].flags, 0);           // 3 converts exactly
  EXPECT_EQ(trace->steps[2].flags, 0);
  // 0.1 does not: the conversion is inexact, and so is its store.
  const auto tenth = trace_of("0.1 1 1");
  EXPECT_EQ(tenth->steps[0].flags, heron::x87::flag_inexact);
  EXPECT_EQ(tenth->steps[1].flags, heron::x87::flag_inexact);
  // A token longer than 64 bytes is cut there.
  const std::string long_input = std::string(70, '1') + " 2 3";  // the trace points into it
  const auto long_token = trace_of(long_input);
  EXPECT_EQ(long_token->steps[0].token_size, 64u);
  EXPECT_EQ(long_token->token(long_token->steps[2]), "111111");
  // A read that faults shows the token that made it fault.
  const auto overflow = trace_of("3 4 1e5000");
  ASSERT_FALSE(overflow->steps[overflow->step_count - 1].completed);
  EXPECT_EQ(overflow->token(overflow->steps[overflow->step_count - 1]), "1e5000");
  static char text[heron::trace_text_room];
  heron::write_trace_text(*overflow, text, sizeof text);
  EXPECT_NE(std::string_view(text).find("c \"1e5000\""), std::string_view::npos) << text;
}

// The readable form fits a screen whatever the case: at most 24 lines of at
// most 110 columns (the input is the caller's to show).
TEST(TraceText, TextFitsAScreen) {
  std::mt19937_64 rng(3);
  auto trace = std::make_unique<Trace>();
  std::vector<std::string> inputs;
  for (const RunCase& c : run_cases) inputs.push_back(c.input);
  for (int i = 0; i < 2000; ++i) inputs.push_back(random_input(rng));
  // Tokens whose every byte is escaped, with a read that faults among them.
  for (const char byte : {'\x01', '\xFF', '\x9B'}) {
    inputs.push_back(std::string(60, byte) + " 4 5");
    inputs.push_back("3 4 " + std::string(60, byte));
  }
  inputs.push_back("3 4 1e5000" + std::string(60, '\xFF'));
  static char text[heron::trace_text_room];
  for (const std::string& input : inputs) {
    heron::trace_case(input, *trace);
    const std::size_t n = heron::write_trace_text(*trace, text, sizeof text);
    ASSERT_LT(n + 1, sizeof text);
    int lines = 0;
    std::size_t column = 0, widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (text[i] == '\n') {
        ++lines;
        column = 0;
      } else {
        widest = std::max(widest, ++column);
      }
    }
    ASSERT_LE(lines, 24) << text;
    ASSERT_LE(widest, 110u) << text;
  }
}

TEST(TraceText, ExtendedDigitsOfNamedValues) {
  struct Named {
    Extended80 value;
    const char* text;
  };
  const Named cases[] = {
      {{0xC000000000000000ull, 0x4000}, "3.00000000000000000000e+00"},
      {{0x8000000000000000ull, 0xBFFF}, "-1.00000000000000000000e+00"},
      {{0, 0}, "0.00000000000000000000e+00"},
      {{0x8000000000000000ull, 0x7FFF}, "inf"},
      {{0xC000000000000000ull, 0xFFFF}, "-nan"},
      // The largest and the smallest (denormal) extended values.
      {{0xFFFFFFFFFFFFFFFFull, 0x7FFE}, "1.18973149535723176502e+4932"},
      {{1, 0}, "3.64519953188247460253e-4951"},
  };
  for (const Named& c : cases) {
    char text[heron::number_text_room];
    heron::format_extended(c.value, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  char text[heron::number_text_room];
  heron::format_double(0x3FB999999999999Aull, text, sizeof text);  // 0.1
  EXPECT_STREQ(text, "0.1");
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
// The exact digits, cut to 21, against the C library printing the same bits
// as a long double, over random values of every exponent.
TEST(TraceText, ExtendedDigitsAgainstLongDouble) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 4000; ++i) {
    Extended80 v{rng() | 0x8000000000000000ull, static_cast<std::uint16_t>(rng() % 0xFFFF)};
    if ((v.sign_exponent & 0x7FFF) == 0x7FFF) continue;
    if ((v.sign_exponent & 0x7FFF) == 0) v.significand >>= rng() % 64;  // denormals
    long double reference;
    std::memcpy(&reference, &v.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&reference) + 8, &v.sign_exponent, 2);
    char expected[64], text[heron::number_text_room];
    std::snprintf(expected, sizeof expected, "%.20Le", reference);
    heron::format_extended(v, text, sizeof text);
    ASSERT_STREQ(text, expected) << std::hex << v.significand << " " << v.sign_exponent;
  }
}
#endif

}  // namespace
}  // namespace heron_test
