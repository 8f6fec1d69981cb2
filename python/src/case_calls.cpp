// run_case, run_cases and run_lines: cases given as Python objects, results
// as Python objects, the cases run on threads without the interpreter lock.
#include <heron/heron.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

#include "api.h"
#include "bindings.h"
#include "bytes_like.h"
#include "call_timer.h"
#include "case_views.h"
#include "outcome_type.h"
#include "parallel_run.h"
#include "result_cache.h"
#include "signal_check.h"
#include "threads_arg.h"

namespace heron::python {
namespace {

// A chunk ends after this many cases or input bytes: many chunks per thread
// to share the work, few enough that taking one costs nothing.
constexpr std::size_t max_chunk_cases = 2048;
// On the calling thread a chunk's results stay in the cache between running
// and making them (256 Outcomes are 30 KiB; 2,048 were a quarter of a MiB).
constexpr std::size_t max_chunk_cases_one_thread = 256;
constexpr std::size_t max_chunk_bytes = 256 * 1024;

// Where each chunk of cases begins (and, last, the end of the cases).
std::vector<std::size_t> plan_chunks(const CaseViews& views, unsigned threads, bool* small) {
  const std::size_t count = views.size();
  const std::size_t cases =
      std::clamp<std::size_t>(count / (std::size_t{threads} * 8), 1,
                              threads == 1 ? max_chunk_cases_one_thread : max_chunk_cases);
  std::vector<std::size_t> starts{0};
  if (views.longest() < max_chunk_bytes / cases) {
    // No chunk can reach the bytes' limit: cut by count alone, without a
    // pass over the cases.
    for (std::size_t start = cases; start < count; start += cases) starts.push_back(start);
    if (starts.back() != count) starts.push_back(count);
    *small = starts.size() <= 2;
    return starts;
  }
  std::size_t bytes = 0, total = 0, cut = cases;  // the next chunk ends at `cut` at the latest
  for (std::size_t i = 0; i < count; ++i) {
    bytes += views.data()[i].size();
    if (i + 1 == cut || bytes >= max_chunk_bytes) {
      starts.push_back(i + 1);
      cut = i + 1 + cases;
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
void keep_with_interrupt(PyObject* results) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && PyObject_SetAttrString(value, "_heron_results", results) != 0) PyErr_Clear();
  PyErr_Restore(type, value, traceback);
}

PyObject* run_one(std::string_view input) {
  struct Work {
    std::string_view input;
    heron::Outcome outcome;
  } work{input, {}};
  CallControl control;
  CallTimer timer(control);
  // Through the watched run, so that Ctrl-C ends even a case of gigabytes.
  run_parallel(
      1, 1, work.input.size() <= max_chunk_bytes,
      [](void* context, std::size_t, CallControl& control) {
        Work& w = *static_cast<Work*>(context);
        w.outcome = run_watched(w.input, control);
      },
      &work, control);
  return checked(make_outcome(work.outcome));
}

// A chunk group: the cases of a few chunks per thread, run into a buffer that
// the next group reuses. The Python results for a group are made (with the
// lock) as soon as it has run, from results still in the cache, rather than
// from an array of every case's result in fresh memory. On one thread a group
// is one chunk, run on the calling thread.
constexpr std::size_t chunks_per_thread = 16;

template <class Result>
struct GroupWork {
  const std::string_view* input;
  const std::size_t* chunk;  // where the group's chunks begin
  std::size_t first;         // the group's first case
  Result* result;            // the group's results, from its first case on
};

// Runs the cases of `views` with `run(input, control, result)` into a reused
// buffer and gives each result to `make(index, result)`, with the lock held, in
// order. `run` must not throw; `make` throws PythonError.
template <class Result, void (*run)(std::string_view, CallControl&, Result&), class Make>
void run_grouped(const CaseViews& views, unsigned workers, CallControl& control, CallTimer& timer,
                 Make make) {
  bool small = false;
  const std::vector<std::size_t> chunks = plan_chunks(views, workers, &small);
  const std::size_t chunk_count = chunks.size() - 1;
  const std::size_t group = workers == 1 ? 1 : std::size_t{workers} * chunks_per_thread;
  std::size_t most = 0;
  for (std::size_t g = 0; g < chunk_count; g += group) {
    most = std::max(most, chunks[std::min(g + group, chunk_count)] - chunks[g]);
  }
  const std::unique_ptr<Result[]> results(new Result[most]);
  SignalCheck signals(Phase::make, &LastCall::made);
  for (std::size_t g = 0; g < chunk_count; g += group) {
    const std::size_t end = std::min(g + group, chunk_count);
    std::size_t bytes = 0;
    for (std::size_t i = chunks[g]; i < chunks[end]; ++i) bytes += views.data()[i].size();
    GroupWork<Result> work{views.data(), chunks.data() + g, chunks[g], results.get()};
    run_parallel(
        end - g, workers, end - g == 1 && bytes <= max_chunk_bytes,
        [](void* context, std::size_t index, CallControl& control) {
          const GroupWork<Result>& w = *static_cast<const GroupWork<Result>*>(context);
          for (std::size_t i = w.chunk[index]; i < w.chunk[index + 1]; ++i) {
            if (control.stop_requested()) return;
            run(w.input[i], control, w.result[i - w.first]);
          }
        },
        &work, control);
    // A group run on the calling thread does not look for signals itself.
    if (PyErr_CheckSignals() != 0) throw PythonError{};
    timer.lap(&LastCall::run_seconds);
    for (std::size_t i = chunks[g]; i < chunks[end]; ++i) {
      make(i, results[i - chunks[g]]);
      signals.item();
    }
    timer.lap(&LastCall::make_seconds);
  }
}

void run_outcome(std::string_view input, CallControl& control, heron::Outcome& outcome) {
  // Made in place (an Outcome has nothing to destroy): assigned, its 144
  // bytes were made on the stack and copied.
  new (&outcome) heron::Outcome(run_watched(input, control));
}

PyObject* run_many(PyObject* cases, PyObject* threads) {
  const unsigned workers = thread_count(threads);
  CallControl control;
  CallTimer timer(control);
  const CaseViews views(cases, Accept::bytes_like, "run_cases()");
  timer.lap(&LastCall::take_seconds);
  Ref results = Ref::take(PyList_New(static_cast<Py_ssize_t>(views.size())));
  PyObject* list = results.get();
  ResultCache cache;
  try {
    run_grouped<heron::Outcome, run_outcome>(
        views, workers, control, timer, [list, &cache](std::size_t i, const heron::Outcome& outcome) {
          // The key: everything an Outcome holds. The buffers are copied
          // whole, a few vector moves where a copy of their used bytes was a
          // call each; the key is only the bytes in use.
          static_assert(3 + sizeof outcome.report + sizeof outcome.output <= ResultCache::max_key);
          char key[ResultCache::max_key];
          key[0] = static_cast<char>(outcome.status);
          key[1] = outcome.output_written;
          key[2] = static_cast<char>(outcome.report_size);
          std::memcpy(key + 3, outcome.report, sizeof outcome.report);
          std::memcpy(key + 3 + outcome.report_size, outcome.output, sizeof outcome.output);
          const std::string_view bytes(key, 3 + outcome.report_size + outcome.output_size);
          PyObject* object = cache.get(bytes, [&outcome] { return make_outcome(outcome); });
          PyList_SetItem(list, static_cast<Py_ssize_t>(i), checked(object));
        });
  } catch (const PythonError&) {
    keep_with_interrupt(list);
    throw;
  }
  return results.release();
}

// A line-mode case runs as run_cases' does, its Outcome made in place; its
// line is picked from it when the result is made (a copy of the line into a
// buffer of its own cost more than the pick).
void run_line(std::string_view input, CallControl& control, heron::Outcome& outcome) {
  if (input.ends_with('\n')) input.remove_suffix(1);  // its line break
  run_outcome(input, control, outcome);
}

// A line as str, Latin-1 as every line heron-batch prints is bytes: an ASCII
// line (every line the program writes) through the UTF-8 decoder's ASCII
// path, which skips the Latin-1 decoder's search for the widest character.
PyObject* text_of(std::string_view line) {
  const auto size = static_cast<Py_ssize_t>(line.size());
  if (!is_ascii(line)) return PyUnicode_DecodeLatin1(line.data(), size, nullptr);
  return PyUnicode_FromStringAndSize(line.data(), size);
}

PyObject* run_lines(PyObject* lines, PyObject* threads) {
  const unsigned workers = thread_count(threads);
  CallControl control;
  CallTimer timer(control);
  const CaseViews views(lines, Accept::bytes_or_text, "run_lines()");
  timer.lap(&LastCall::take_seconds);
  Ref texts = Ref::take(PyList_New(static_cast<Py_ssize_t>(views.size())));
  PyObject* list = texts.get();
  ResultCache cache;
  run_grouped<heron::Outcome, run_line>(
      views, workers, control, timer, [list, &cache](std::size_t i, const heron::Outcome& outcome) {
    // Either buffer holds at least the 16 bytes the cache reads.
    static_assert(sizeof outcome.report >= 16 && sizeof outcome.output >= 16);
    const std::string_view line = heron::result_line(outcome);
    PyObject* text = cache.get(line, [line] { return text_of(line); });
    PyList_SetItem(list, static_cast<Py_ssize_t>(i), checked(text));
  });
  return texts.release();
}

// The Python entry points: arguments parsed, exceptions made Python's.
PyObject* run_case_entry(PyObject*, PyObject* data) {
  return guarded([data] {
    const BytesLike held(data, "data");
    return run_one(held.bytes());
  });
}

template <PyObject* (*call)(PyObject*, PyObject*)>
PyObject* many_entry(PyObject* args, PyObject* keywords, const char* format, const char* first) {
  PyObject* items = nullptr;
  PyObject* threads = Py_None;
  const char* names[] = {first, "threads", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(names), &items, &threads)) {
    return nullptr;
  }
  return guarded([items, threads] { return call(items, threads); });
}

PyObject* run_cases_entry(PyObject*, PyObject* args, PyObject* keywords) {
  return many_entry<run_many>(args, keywords, "O|O:run_cases", "cases");
}

PyObject* run_lines_entry(PyObject*, PyObject* args, PyObject* keywords) {
  return many_entry<run_lines>(args, keywords, "O|O:run_lines", "lines");
}

}  // namespace

PyMethodDef case_call_methods[] = {
    {"run_case", run_case_entry, METH_O, "The Outcome of one case (see heron.run_case)."},
    {"run_cases", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_cases_entry)),
     METH_VARARGS | METH_KEYWORDS, "A list of Outcome, one per case, in order (see heron.run_cases)."},
    {"run_lines", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_lines_entry)),
     METH_VARARGS | METH_KEYWORDS, "heron-batch's line for each line, in order (see heron.run_lines)."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace heron::python
