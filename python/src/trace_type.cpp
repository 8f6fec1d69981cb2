// heron._trace_case: the library's trace of one case as plain Python values,
// which heron.trace (trace.py) wraps as a Trace.
#include <heron/trace.h>

#include <cstring>
#include <memory>
#include <string>

#include "api.h"
#include "bindings.h"
#include "bytes_like.h"
#include "call_timer.h"
#include "parallel_run.h"

namespace heron::python {
namespace {

constexpr const char* flag_names[] = {"invalid",  "denormal",  "zero_divide",
                                      "overflow", "underflow", "inexact"};

Ref bytes(std::string_view b) {
  return Ref::take(PyBytes_FromStringAndSize(b.data(), static_cast<Py_ssize_t>(b.size())));
}
Ref text(std::string_view t) {
  return Ref::take(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size())));
}
Ref none() {
  Py_INCREF(Py_None);
  return Ref(Py_None);
}
Ref boolean(bool b) { return Ref::take(PyBool_FromLong(b)); }
Ref integer(unsigned long long i) { return Ref::take(PyLong_FromUnsignedLongLong(i)); }

// An 80-bit value as one Python int: sign and exponent above the significand.
Ref image(Extended80 v) {
  const Ref high = integer(v.sign_exponent);
  const Ref shift = integer(64);
  const Ref shifted = Ref::take(PyNumber_Lshift(high.get(), shift.get()));
  const Ref low = integer(v.significand);
  return Ref::take(PyNumber_Or(shifted.get(), low.get()));
}

Ref digits(Extended80 v) {
  char out[number_text_room];
  return text({out, format_extended(v, out, sizeof out)});
}

// Sets d[key] = value.
void set(PyObject* d, const char* key, const Ref& value) {
  if (PyDict_SetItemString(d, key, value.get()) != 0) throw PythonError{};
}

Ref optional_index(std::size_t index) {
  return index == PortSummary::none ? none() : integer(index);
}

Ref tuple_of(const Ref& list) { return Ref::take(PyList_AsTuple(list.get())); }

void append(const Ref& list, Ref item) {
  if (PyList_Append(list.get(), item.get()) != 0) throw PythonError{};
}

Ref step_values(const Trace& trace, const TraceStep& s) {
  Ref d = Ref::take(PyDict_New());
  PyObject* dict = d.get();
  set(dict, "kind", text(step_name(s.kind)));
  set(dict, "variable", s.variable != 0 ? text(std::string_view(&s.variable, 1)) : none());
  set(dict, "completed", boolean(s.completed));
  const Ref flags = Ref::take(PyList_New(0));
  for (int bit = 0; bit < 6; ++bit)
    if (s.flags & (1 << bit)) append(flags, text(flag_names[bit]));
  set(dict, "flags", tuple_of(flags));
  const Ref operands = Ref::take(PyList_New(0));
  for (int k = 0; k < s.operand_count; ++k) append(operands, image(s.operands[k]));
  set(dict, "operands", tuple_of(operands));
  const bool has_result = s.completed && s.kind != StepKind::store && s.kind != StepKind::render;
  set(dict, "result", has_result ? image(s.result) : none());
  set(dict, "result_digits", has_result ? digits(s.result) : none());
  double stored;
  std::memcpy(&stored, &s.stored, sizeof stored);
  set(dict, "stored",
      s.completed && s.kind == StepKind::store ? Ref::take(PyFloat_FromDouble(stored)) : none());
  const bool read = s.kind == StepKind::read && s.completed;
  set(dict, "token", read ? bytes(trace.token(s)) : none());
  set(dict, "token_offset", read ? integer(s.token_offset) : none());
  set(dict, "io_result", read ? Ref::take(PyLong_FromLong(s.io_result)) : none());
  set(dict, "text", s.kind == StepKind::render && s.completed ? bytes(s.text_view()) : none());
  set(dict, "double_port", Ref::take(PyFloat_FromDouble(static_cast<double>(s.double_port.value))));
  set(dict, "double_port_same", boolean(s.double_port.same));
  char out[number_text_room];
  set(dict, "long_double_port",
      text({out, format_port_value(s.long_double_port.value, false, out, sizeof out)}));
  set(dict, "long_double_port_same", boolean(s.long_double_port.same));
  return d;
}

Ref port_values(const PortSummary& port) {
  Ref d = Ref::take(PyDict_New());
  set(d.get(), "line", text(port.line_view()));
  set(d.get(), "first_departure", optional_index(port.first_departure));
  set(d.get(), "same_line", boolean(port.same_line));
  return d;
}

// The trace of one input, on another thread when the input is large while
// the calling thread watches for Ctrl-C, as run_case does: the library asks
// once a megabyte whether to stop, and each ask is a step of the Ctrl-C seam.
struct TraceWork {
  std::string_view input;
  Trace* trace;
  char* text;
  std::size_t text_size;
  bool complete;

  static bool stop(void* context) {
    CallControl& control = *static_cast<CallControl*>(context);
    control.step();
    return control.stop_requested();
  }
  static void run(void* context, std::size_t, CallControl& control) {
    TraceWork& w = *static_cast<TraceWork*>(context);
    w.complete = trace_case(w.input, *w.trace, &TraceWork::stop, &control);
    if (w.complete) w.text_size = write_trace_text(*w.trace, w.text, trace_text_room);
  }
};

// Inputs up to this size are traced on the calling thread: a few milliseconds.
constexpr std::size_t trace_watched_above = std::size_t{1} << 20;

PyObject* trace_one(std::string_view input) {
  // About 10 KiB with its text: on the heap, once a call, not on a thread's stack.
  auto trace = std::make_unique<Trace>();
  auto trace_text = std::make_unique<char[]>(trace_text_room);
  TraceWork work{input, trace.get(), trace_text.get(), 0, false};
  CallControl control;
  const CallTimer timer(control);
  run_parallel(1, 1, input.size() <= trace_watched_above, &TraceWork::run, &work, control);
  // Stopped without a signal handler raising: cannot happen, but never a half trace.
  if (!work.complete) fail(PyExc_KeyboardInterrupt, "trace stopped");
  const std::size_t text_size = work.text_size;
  Ref d = Ref::take(PyDict_New());
  PyObject* dict = d.get();
  const Ref steps = Ref::take(PyList_New(0));
  for (std::size_t i = 0; i < trace->step_count; ++i) append(steps, step_values(*trace, trace->steps[i]));
  set(dict, "steps", steps);
  set(dict, "status", Ref::take(PyLong_FromLong(trace->outcome.status)));
  set(dict, "report", bytes(trace->outcome.report_bytes()));
  set(dict, "output", trace->outcome.output_written ? bytes(trace->outcome.output_bytes()) : none());
  set(dict, "line", text(result_line(trace->outcome)));
  set(dict, "double_port", port_values(trace->double_port));
  set(dict, "long_double_port", port_values(trace->long_double_port));
  set(dict, "text", text({trace_text.get(), text_size}));
  return d.release();
}

PyObject* trace_entry(PyObject*, PyObject* data) {
  return guarded([data] {
    const BytesLike held(data, "data");
    return trace_one(held.bytes());
  });
}

}  // namespace

PyMethodDef trace_methods[] = {
    {"_trace_case", trace_entry, METH_O, "The trace of one case as plain values (heron.trace_case wraps it)."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace heron::python
