// heron._trace_case: the library's trace of one case as plain Python values,
// which heron.trace (trace.py) wraps as a Trace.
#include <heron/trace.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <memory>
#include <string>

#include "bindings.h"
#include "bytes_like.h"

namespace py = pybind11;

namespace heron::python {
namespace {

constexpr const char* flag_names[] = {"invalid",  "denormal",  "zero_divide",
                                      "overflow", "underflow", "inexact"};

// An 80-bit value as one Python int: sign and exponent above the significand.
py::int_ image(Extended80 v) {
  const py::int_ high(v.sign_exponent);
  return high.attr("__lshift__")(64).attr("__or__")(py::int_(v.significand));
}

std::string digits(Extended80 v) {
  char text[number_text_room];
  return {text, format_extended(v, text, sizeof text)};
}

py::bytes bytes(std::string_view b) {
  return {b.data(), b.size()};
}

py::object optional_index(std::size_t index) {
  if (index == PortSummary::none) return py::none();
  return py::int_(index);
}

py::dict step_values(const Trace& trace, const TraceStep& s) {
  py::dict d;
  d["kind"] = step_name(s.kind);
  d["variable"] = s.variable != 0 ? py::object(py::str(std::string(1, s.variable))) : py::none();
  d["completed"] = s.completed;
  py::list flags;
  for (int bit = 0; bit < 6; ++bit)
    if (s.flags & (1 << bit)) flags.append(flag_names[bit]);
  d["flags"] = py::tuple(flags);
  py::list operands;
  for (int k = 0; k < s.operand_count; ++k) operands.append(image(s.operands[k]));
  d["operands"] = py::tuple(operands);
  const bool has_result = s.completed && s.kind != StepKind::store && s.kind != StepKind::render;
  d["result"] = has_result ? py::object(image(s.result)) : py::none();
  d["result_digits"] = has_result ? py::object(py::str(digits(s.result))) : py::none();
  double stored;
  std::memcpy(&stored, &s.stored, sizeof stored);
  d["stored"] =
      s.completed && s.kind == StepKind::store ? py::object(py::float_(stored)) : py::none();
  const bool read = s.kind == StepKind::read && s.completed;
  d["token"] = read ? py::object(bytes(trace.token(s))) : py::none();
  d["token_offset"] = read ? py::object(py::int_(s.token_offset)) : py::none();
  d["io_result"] = read ? py::object(py::int_(s.io_result)) : py::none();
  d["text"] =
      s.kind == StepKind::render && s.completed ? py::object(bytes(s.text_view())) : py::none();
  d["double_port"] = py::float_(static_cast<double>(s.double_port.value));
  d["double_port_same"] = s.double_port.same;
  char text[number_text_room];
  d["long_double_port"] =
      py::str(text, format_port_value(s.long_double_port.value, false, text, sizeof text));
  d["long_double_port_same"] = s.long_double_port.same;
  return d;
}

py::dict port_values(const PortSummary& port) {
  py::dict d;
  d["line"] = py::str(port.line, port.line_size);
  d["first_departure"] = optional_index(port.first_departure);
  d["same_line"] = port.same_line;
  return d;
}

py::dict trace_one(py::handle data) {
  const BytesLike held(data, "data");
  const std::string_view input = held.bytes();
  // About 10 KiB with its text: on the heap, once a call, not on a thread's stack.
  auto trace = std::make_unique<Trace>();
  auto text = std::make_unique<char[]>(trace_text_room);
  std::size_t text_size;
  {
    py::gil_scoped_release unlocked;
    trace_case(input, *trace);
    text_size = write_trace_text(*trace, text.get(), trace_text_room);
  }
  py::dict d;
  py::list steps;
  for (std::size_t i = 0; i < trace->step_count; ++i)
    steps.append(step_values(*trace, trace->steps[i]));
  d["steps"] = steps;
  d["status"] = trace->outcome.status;
  d["report"] = bytes(trace->outcome.report_bytes());
  d["output"] =
      trace->outcome.output_written ? py::object(bytes(trace->outcome.output_bytes())) : py::none();
  d["line"] = py::str(std::string(result_line(trace->outcome)));
  d["double_port"] = port_values(trace->double_port);
  d["long_double_port"] = port_values(trace->long_double_port);
  d["text"] = py::str(text.get(), text_size);
  return d;
}

}  // namespace

void bind_trace(py::module_& module) {
  module.def("_trace_case", &trace_one, py::arg("data"),
             "The trace of one case as plain values (heron.trace_case wraps it).");
}

}  // namespace heron::python
