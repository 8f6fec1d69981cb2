// The ports beside a trace. Their arithmetic is the host's own (this file is
// built without contraction, so that no multiply and add fuse): the double
// port's is IEEE double wherever double arithmetic is (x87 targets round
// twice), the long double port's is the host's long double.
#include "lib/trace_ports.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "x87/x87.h"

namespace heron::lib {
namespace {

// The program's steps in their fixed order; a run that ends early took a prefix.
constexpr int path_length = 19;

// A port's value at each step of the path, and its printed area.
template <class Real>
struct PortPath {
  Real value[path_length];
  char text[sizeof PortSummary::line];
};

// The port's own path. `convert` reads a token.
template <class Real, class Convert>
void follow(const char (&tokens)[3][65], Convert convert, const char* format, PortPath<Real>& out) {
  int i = 0;
  Real side[3];
  for (int k = 0; k < 3; ++k) {
    const Real v = convert(tokens[k]);
    // Every variable is a double, whatever the arithmetic.
    side[k] = static_cast<double>(v);
    out.value[i++] = v;
    out.value[i++] = side[k];
  }
  const Real a = side[0], b = side[1], c = side[2];
  Real t = a + b;
  out.value[i++] = t;
  t = t + c;
  out.value[i++] = t;
  t = t / 2;
  out.value[i++] = t;
  const Real p = static_cast<double>(t);
  out.value[i++] = p;
  t = p - a;
  out.value[i++] = t;
  t = t * p;
  out.value[i++] = t;
  Real u = p - b;
  out.value[i++] = u;
  t = t * u;
  out.value[i++] = t;
  u = p - c;
  out.value[i++] = u;
  t = t * u;
  out.value[i++] = t;
  t = std::sqrt(t);
  out.value[i++] = t;
  const Real s = static_cast<double>(t);
  out.value[i++] = s;
  out.value[i++] = s;  // the render's value
  std::snprintf(out.text, sizeof out.text, format, s);
}

// The extended value exactly (or, where long double is narrower, rounded).
long double to_long_double(Extended80 e) {
#if LDBL_MANT_DIG == 64 && defined(__x86_64__) || LDBL_MANT_DIG == 64 && defined(__i386__)
  long double v = 0;
  std::memcpy(&v, &e.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &e.sign_exponent, 2);
  return v;
#else
  const bool negative = (e.sign_exponent & 0x8000) != 0;
  const int field = e.sign_exponent & 0x7FFF;
  long double v;
  if (field == 0x7FFF) {
    v = e.significand == 0x8000000000000000ull ? HUGE_VALL : NAN;
  } else {
    v = std::ldexp(static_cast<long double>(e.significand), (field == 0 ? 1 : field) - 16383 - 63);
  }
  return negative ? -v : v;
#endif
}

// The extended value rounded once to double, on the software unit with every
// exception masked (the caller's control and status words are kept).
double to_double(Extended80 e) {
  const x87::Environment kept = x87::store_environment();
  x87::load_control_word(x87::power_on_control);
  const double d = x87::store_double(x87::Extended{e.significand, e.sign_exponent});
  x87::load_environment(kept);
  return d;
}

double as_double(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

template <class Real>
bool same_value(Real port, Real program) {
  if (std::isnan(port) || std::isnan(program)) return std::isnan(port) && std::isnan(program);
  return port == program && std::signbit(port) == std::signbit(program);
}

// Where a port stands against the program at each step: its value there, and
// whether that is the program's value in the port's precision.
template <class Real, class Round>
void compare(Trace& trace, const PortPath<Real>& path, Round round, PortValue TraceStep::*member,
             PortSummary& summary) {
  summary = PortSummary{};
  for (std::size_t i = 0; i < trace.step_count; ++i) {
    TraceStep& step = trace.steps[i];
    PortValue& port = step.*member;
    port.value = path.value[i];
    bool same;
    switch (step.kind) {
      case StepKind::store:
        same = same_value<Real>(path.value[i], as_double(step.stored));
        break;
      case StepKind::render: {
        // The port prints "%.2f" where the program renders; the texts decide.
        const std::string_view text(path.text + 2);
        same = text == step.text_view();
        break;
      }
      default:
        same = same_value<Real>(path.value[i], round(step.result));
        break;
    }
    // The program ends in a faulting step, or at the check after a read of a
    // token that is no number; the port goes on.
    if (!step.completed || (step.kind == StepKind::read && step.io_result != 0)) same = false;
    port.same = same;
    if (!same && summary.first_departure == PortSummary::none) summary.first_departure = i;
  }
  const std::size_t length = std::strlen(path.text);
  std::memcpy(summary.line, path.text, length);
  summary.line_size = length;
  summary.same_line = summary.line_view() == result_line(trace.outcome);
  // A run that stopped before its last step has left the ports' path there.
  if (summary.first_departure == PortSummary::none && !summary.same_line)
    summary.first_departure = trace.step_count == 0 ? PortSummary::none : trace.step_count - 1;
}

// The three tokens the ports read: the program's own where it read them, and
// after a run that stopped reading early, the next blank-separated ones.
bool port_tokens(const Trace& trace, char (&tokens)[3][65], StopCheck* stop) {
  std::size_t next = 0;
  int read = 0;
  for (std::size_t i = 0; i < trace.step_count && read < 3; ++i) {
    const TraceStep& step = trace.steps[i];
    if (step.kind != StepKind::read || !step.completed) continue;
    const std::string_view token = trace.token(step);
    std::memcpy(tokens[read], token.data(), token.size());
    tokens[read][token.size()] = '\0';
    next = step.token_offset + step.token_size;
    ++read;
  }
  const std::string_view in = trace.input;
  for (; read < 3; ++read) {
    while (next < in.size() && static_cast<unsigned char>(in[next]) <= 32) {
      // The separators may run for gigabytes.
      if (stop != nullptr && next % trace_stop_interval == 0 && stop->ask()) return false;
      ++next;
    }
    std::size_t length = 0;
    while (next < in.size() && length < 64 && static_cast<unsigned char>(in[next]) > 32)
      tokens[read][length++] = in[next++];
    tokens[read][length] = '\0';
  }
  return true;
}

}  // namespace

bool follow_ports(Trace& trace, StopCheck* stop) {
  char tokens[3][65];
  if (!port_tokens(trace, tokens, stop)) return false;

  PortPath<double> plain;
  follow<double>(
      tokens, [](const char* t) { return std::strtod(t, nullptr); }, "s=%.2f", plain);
  PortPath<long double> wide;
  follow<long double>(
      tokens, [](const char* t) { return std::strtold(t, nullptr); }, "s=%.2Lf", wide);

  PortPath<long double> plain_wide;  // the double port's values, widened exactly
  for (int i = 0; i < path_length; ++i) plain_wide.value[i] = plain.value[i];
  std::memcpy(plain_wide.text, plain.text, sizeof plain.text);

  compare<long double>(
      trace, plain_wide, [](Extended80 e) -> long double { return to_double(e); },
      &TraceStep::double_port, trace.double_port);
  compare<long double>(trace, wide, to_long_double, &TraceStep::long_double_port,
                       trace.long_double_port);
  return true;
}

}  // namespace heron::lib
