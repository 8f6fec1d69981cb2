// heron.Outcome: a read-only heron::Outcome with Python values. A plain
// extension type holding the Outcome inline rather than a pybind11 class:
// a million results cost one small allocation each instead of a holder, a
// heap copy and an entry in pybind11's instance registry (several times the
// time of running the case).
#pragma once

#include <Python.h>
#include <heron/heron.h>
#include <pybind11/pybind11.h>

namespace heron::python {

// A new Outcome object (a default Outcome until written), or nullptr with a
// Python error set. The Outcome inside may be written without the lock until
// the object is shared.
PyObject* new_outcome();
heron::Outcome& outcome_of(PyObject* object);

}  // namespace heron::python
