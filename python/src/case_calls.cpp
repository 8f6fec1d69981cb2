// run_case, run_cases and run_lines: cases given as Python objects, results
// as Python objects, the cases run on threads without the interpreter lock.
#include <heron/heron.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bindings.h"
#include "bytes_like.h"
#include "call_timer.h"
#include "case_views.h"
#include "outcome_type.h"
#include "parallel_run.h"
#include "signal_check.h"
#include "threads_arg.h"

namespace py = pybind11;

namespace heron::python {
namespace {

// A chunk ends after this many cases or input bytes: many chunks per thread
// to share the work, few enough that taking one costs nothing.
constexpr std::size_t max_chunk_cases = 2048;
constexpr std::size_t max_chunk_bytes = 256 * 1024;

// Where each chunk of cases begins (and, last, the end of the cases).
std::vector<std::size_t> plan_chunks(const CaseViews& views, unsigned threads, bool* small) {
  const std::size_t count = views.size();
  const std::size_t cases =
      std::clamp<std::size_t>(count / (std::size_t{threads} * 8), 1, max_chunk_cases);
  std::vector<std::size_t> starts{0};
  std::size_t bytes = 0, total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bytes += views.data()[i].size();
    if (i + 1 - starts.back() == cases || bytes >= max_chunk_bytes) {
      starts.push_back(i + 1);
      total += bytes;
      bytes = 0;
    }
  }
  if (starts.back() != count) starts.push_back(count);
  *small = starts.size() <= 2 && total + bytes <= max_chunk_bytes;
  return starts;
}

// A Ctrl-C after millions of result objects were made would free them all
// before the KeyboardInterrupt (or whatever the signal handler raised) reached
// its handler: a quarter of a second for five million. The exception holds
// them instead, as a traceback holds an interrupted frame's locals, and they
// are freed when it is.
void keep_with_interrupt(const py::error_already_set& error, const py::list& results) {
  if (PyObject_SetAttrString(error.value().ptr(), "_heron_results", results.ptr()) != 0) PyErr_Clear();
}

py::object run_one(BytesLike data) {
  auto result = py::reinterpret_steal<py::object>(new_outcome());
  if (!result) throw py::error_already_set();
  struct Work {
    std::string_view input;
    heron::Outcome* outcome;
  } work{data.bytes(), &outcome_of(result.ptr())};
  CallControl control;
  CallTimer timer(control);
  // Through the watched run, so that Ctrl-C ends even a case of gigabytes.
  run_parallel(
      1, 1, work.input.size() <= max_chunk_bytes,
      [](void* context, std::size_t, CallControl& control) {
        const Work& w = *static_cast<const Work*>(context);
        *w.outcome = run_watched(w.input, control);
      },
      &work, control);
  return result;
}

py::list run_many(py::handle cases, py::handle threads) {
  const unsigned workers = thread_count(threads);
  CallControl control;
  CallTimer timer(control);
  const CaseViews views(cases.ptr(), Accept::bytes_like, "run_cases()");
  timer.lap(&LastCall::take_seconds);
  // The result objects first: the cases run straight into them.
  py::list results(views.size());
  std::vector<heron::Outcome*> outcomes(views.size());
  SignalCheck signals(Phase::make);
  try {
    for (std::size_t i = 0; i < views.size(); ++i) {
      PyObject* object = new_outcome();
      if (object == nullptr) throw py::error_already_set();
      PyList_SET_ITEM(results.ptr(), static_cast<Py_ssize_t>(i), object);
      outcomes[i] = &outcome_of(object);
      last_call.made = i + 1;
      signals.item();
    }
  } catch (const py::error_already_set& error) {
    keep_with_interrupt(error, results);
    throw;
  }
  timer.lap(&LastCall::make_seconds);
  bool small = false;
  const std::vector<std::size_t> chunks = plan_chunks(views, workers, &small);
  struct Work {
    const std::string_view* input;
    heron::Outcome* const* outcome;
    const std::size_t* chunk;
  } work{views.data(), outcomes.data(), chunks.data()};
  try {
    run_parallel(
        chunks.size() - 1, workers, small,
        [](void* context, std::size_t index, CallControl& control) {
          const Work& w = *static_cast<const Work*>(context);
          for (std::size_t i = w.chunk[index]; i < w.chunk[index + 1]; ++i) {
            if (control.stop_requested()) return;
            *w.outcome[i] = run_watched(w.input[i], control);
          }
        },
        &work, control);
  } catch (const py::error_already_set& error) {
    keep_with_interrupt(error, results);
    throw;
  }
  timer.lap(&LastCall::run_seconds);
  return results;
}

// A line-mode result: at most a report or an output line.
struct Line {
  unsigned char size;
  char text[sizeof(heron::Outcome::output)];
};

py::list run_lines(py::handle lines, py::handle threads) {
  const unsigned workers = thread_count(threads);
  CallControl control;
  CallTimer timer(control);
  const CaseViews views(lines.ptr(), Accept::bytes_or_text, "run_lines()");
  timer.lap(&LastCall::take_seconds);
  std::vector<Line> results(views.size());
  bool small = false;
  const std::vector<std::size_t> chunks = plan_chunks(views, workers, &small);
  struct Work {
    const std::string_view* input;
    Line* line;
    const std::size_t* chunk;
  } work{views.data(), results.data(), chunks.data()};
  run_parallel(
      chunks.size() - 1, workers, small,
      [](void* context, std::size_t index, CallControl& control) {
        const Work& w = *static_cast<const Work*>(context);
        for (std::size_t i = w.chunk[index]; i < w.chunk[index + 1]; ++i) {
          if (control.stop_requested()) return;
          std::string_view input = w.input[i];
          if (input.ends_with('\n')) input.remove_suffix(1);  // its line break
          const std::string_view text = heron::result_line(run_watched(input, control));
          w.line[i].size = static_cast<unsigned char>(text.size());
          std::memcpy(w.line[i].text, text.data(), text.size());
        }
      },
      &work, control);
  timer.lap(&LastCall::run_seconds);
  py::list texts(views.size());
  SignalCheck signals(Phase::make);
  for (std::size_t i = 0; i < results.size(); ++i) {
    PyObject* text = PyUnicode_DecodeLatin1(results[i].text, results[i].size, nullptr);
    if (text == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(texts.ptr(), static_cast<Py_ssize_t>(i), text);
    last_call.made = i + 1;
    signals.item();
  }
  timer.lap(&LastCall::make_seconds);
  return texts;
}

}  // namespace

void bind_case_calls(py::module_& module) {
  module.def("run_case", &run_one, py::arg("data"),
             "The Outcome of one case (see heron.run_case).");
  module.def("run_cases", &run_many, py::arg("cases"), py::arg("threads") = py::none(),
             "A list of Outcome, one per case, in order (see heron.run_cases).");
  module.def("run_lines", &run_lines, py::arg("lines"), py::arg("threads") = py::none(),
             "heron-batch's line for each line, in order (see heron.run_lines).");
}

}  // namespace heron::python
