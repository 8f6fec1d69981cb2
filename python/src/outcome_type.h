// heron.Outcome: a read-only heron::Outcome with Python values. A plain
// extension type holding the Outcome's bytes inline rather than a pybind11
// class: a million results cost one small allocation each instead of a
// holder, a heap copy and an entry in pybind11's instance registry (several
// times the time of running the case).
#pragma once

#include <Python.h>
#include <heron/heron.h>
#include <pybind11/pybind11.h>

namespace heron::python {

// A new Outcome object holding `outcome`, or nullptr with a Python error set.
PyObject* make_outcome(const heron::Outcome& outcome);

}  // namespace heron::python
