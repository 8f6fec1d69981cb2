// The extension module heron._heron: run_case, run_cases and run_lines over
// the library, with the cases run on threads without the interpreter lock.
#include <heron/heron.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "case_views.h"

#include "outcome_type.h"
#include "parallel_run.h"
#include "trace_type.h"

namespace py = pybind11;

namespace heron::python {
namespace {

using Clock = std::chrono::steady_clock;

// Where the last call of this thread spent its time (for the benchmark):
// taking the cases, running them, building the Python results.
struct Phases {
  double collect = 0, run = 0, build = 0;
};
thread_local Phases last_phases;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

py::object run_one(py::handle data) {
  Py_buffer buffer;
  bool exported = false;
  const std::string_view bytes = bytes_of(
      data.ptr(), Accept::bytes_like, [] { return std::string("run_case() argument"); }, &buffer,
      &exported);
  auto result = py::reinterpret_steal<py::object>(new_outcome());
  if (!result) {
    if (exported) PyBuffer_Release(&buffer);
    throw py::error_already_set();
  }
  heron::Outcome& outcome = outcome_of(result.ptr());
  {
    py::gil_scoped_release unlocked;
    outcome = heron::run_case(bytes);
  }
  if (exported) PyBuffer_Release(&buffer);
  return result;
}

py::list run_many(py::handle cases, std::optional<long> threads) {
  const unsigned workers = thread_count(threads);
  const auto start = Clock::now();
  const CaseViews views(cases.ptr(), Accept::bytes_like, "run_cases()");
  const auto collected = Clock::now();
  // The result objects first: the cases run straight into them.
  py::list results(views.size());
  std::vector<heron::Outcome*> outcomes(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    PyObject* object = new_outcome();
    if (object == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(results.ptr(), static_cast<Py_ssize_t>(i), object);
    outcomes[i] = &outcome_of(object);
  }
  const auto built = Clock::now();
  struct Work {
    const std::string_view* input;
    heron::Outcome* const* outcome;
  } work{views.data(), outcomes.data()};
  run_parallel(
      views.size(), workers,
      [](void* context, std::size_t begin, std::size_t end) {
        const Work& w = *static_cast<const Work*>(context);
        for (std::size_t i = begin; i < end; ++i) *w.outcome[i] = heron::run_case(w.input[i]);
      },
      &work);
  last_phases = {seconds(start, collected), seconds(built, Clock::now()), seconds(collected, built)};
  return results;
}

// A line-mode result: at most a report or an output line.
struct Line {
  unsigned char size;
  char text[sizeof(heron::Outcome::output)];
};

py::list run_lines(py::handle lines, std::optional<long> threads) {
  const unsigned workers = thread_count(threads);
  const auto start = Clock::now();
  const CaseViews views(lines.ptr(), Accept::bytes_or_text, "run_lines()");
  std::vector<Line> results(views.size());
  struct Work {
    const std::string_view* input;
    Line* line;
  } work{views.data(), results.data()};
  const auto collected = Clock::now();
  run_parallel(
      views.size(), workers,
      [](void* context, std::size_t begin, std::size_t end) {
        const Work& w = *static_cast<const Work*>(context);
        for (std::size_t i = begin; i < end; ++i) {
          std::string_view input = w.input[i];
          if (input.ends_with('\n')) input.remove_suffix(1);  // its line break
          const heron::Outcome outcome = heron::run_case(input);
          const std::string_view text = heron::result_line(outcome);
          w.line[i].size = static_cast<unsigned char>(text.size());
          std::memcpy(w.line[i].text, text.data(), text.size());
        }
      },
      &work);
  const auto ran = Clock::now();
  py::list texts(views.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    PyObject* text = PyUnicode_DecodeLatin1(results[i].text, results[i].size, nullptr);
    if (text == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(texts.ptr(), static_cast<Py_ssize_t>(i), text);
  }
  last_phases = {seconds(start, collected), seconds(collected, ran), seconds(ran, Clock::now())};
  return texts;
}

}  // namespace
}  // namespace heron::python

PYBIND11_MODULE(_heron, module) {
  using namespace heron::python;
  module.doc() = "The compiled part of the heron package (see help(heron)).";
  bind_outcome(module);
  bind_trace(module);
  module.def("run_case", &run_one, py::arg("data"), R"doc(
What heron does in a folder whose input.txt holds `data` (bytes, bytearray or
memoryview) and where every file operation succeeds. Returns an Outcome.
)doc");
  module.def("run_cases", &run_many, py::arg("cases"), py::kw_only(),
             py::arg("threads") = py::none(), R"doc(
run_case for every item of the iterable `cases` (each bytes, bytearray or
memoryview), in order, as a list of Outcome. The cases run on `threads`
threads (None: one per processor) without the interpreter lock; the results
are the same for every number of threads. Ctrl-C stops the call.
)doc");
  module.def("run_lines", &run_lines, py::arg("lines"), py::kw_only(),
             py::arg("threads") = py::none(), R"doc(
Line mode, as heron-batch: each item of `lines` is one case's input.txt, with
or without its final line break (one trailing "\n" is dropped); str items are
taken as Latin-1 bytes (as read with encoding="latin-1"). Returns, in order,
the line heron-batch prints for each case: the output line ("s=6.00") or the
report ("Runtime error 106 at 00401057"), without CR LF. Threads as run_cases.
)doc");
  module.def(
      "_last_phases",
      [] { return py::make_tuple(last_phases.collect, last_phases.run, last_phases.build); },
      "Seconds the last run_cases or run_lines call of this thread spent taking the cases, "
      "running them and building the results (for benchmarks).");
  module.def("_interrupt_after_chunks", &arm_interrupt_after, py::arg("chunks"),
             "Test seam: the next call raises SIGINT after its calling thread's n-th chunk.");
  module.attr("__version__") = heron::version();
}
