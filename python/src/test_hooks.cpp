// Test-only functions, built with HERON_PYTHON_TEST_HOOKS (test and
// benchmark builds): what the last call did, and the Ctrl-C seam.
#include <cstring>
#include <string>

#include "api.h"
#include "bindings.h"
#include "signal_check.h"

namespace heron::python {
namespace {

// Reads this thread's last_call, so it shows only a call made on the thread that asks.
PyObject* last_phases(PyObject*, PyObject*) {
  return Py_BuildValue("(ddd)", last_call.take_seconds, last_call.run_seconds, last_call.make_seconds);
}

PyObject* last_progress(PyObject*, PyObject*) {
  // The n format takes Py_ssize_t, hence the casts from the size_t counts.
  return Py_BuildValue("(nnn)", static_cast<Py_ssize_t>(last_call.taken),
                       static_cast<Py_ssize_t>(last_call.steps), static_cast<Py_ssize_t>(last_call.made));
}

PyObject* interrupt_at(PyObject*, PyObject* args, PyObject* keywords) {
  const char* name = nullptr;
  Py_ssize_t item = 0;
  const char* names[] = {"phase", "item", nullptr};
  // Phase as a str and item as an index integer, both accepted by position or keyword.
  if (!PyArg_ParseTupleAndKeywords(args, keywords, "sn:_interrupt_at", const_cast<char**>(names), &name, &item)) {
    return nullptr;
  }
  Phase phase;
  if (std::strcmp(name, "take") == 0) {
    phase = Phase::take;
  } else if (std::strcmp(name, "run") == 0) {
    phase = Phase::run;
  } else if (std::strcmp(name, "make") == 0) {
    phase = Phase::make;
  } else {
    PyErr_Format(PyExc_ValueError, "phase must be 'take', 'run' or 'make', not '%s'", name);
    return nullptr;
  }
  // Checked before the cast, since a negative value would wrap around to a huge size_t.
  if (item < 0) {
    PyErr_SetString(PyExc_ValueError, "item must not be negative");
    return nullptr;
  }
  // Item 0 disarms the seam instead of arming it.
  arm_interrupt(phase, static_cast<std::size_t>(item));
  Py_RETURN_NONE;
}

}  // namespace

// interrupt_at takes a keywords argument, so it is cast to PyCFunction through a generic function
// pointer, and METH_KEYWORDS makes Python pass it the keywords dict.
PyMethodDef test_hook_methods[] = {
    {"_last_phases", last_phases, METH_NOARGS,
     "Seconds the last call of this thread spent taking the cases, running them and making the results."},
    {"_last_progress", last_progress, METH_NOARGS,
     "Items the last call of this thread took, steps it ran (chunks, pieces of long cases) and results it "
     "made."},
    {"_interrupt_at", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(interrupt_at)),
     METH_VARARGS | METH_KEYWORDS,
     "The next call raises SIGINT at its item-th item of phase 'take', 'run' (steps: the thread that raises "
     "waits until the call has seen it) or 'make'; 0 disarms."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace heron::python
