// heron.Outcome: a read-only heron::Outcome with Python values. A plain
// extension type holding the Outcome's bytes inline: a million results cost
// one small allocation each, not a holder, a heap copy and an entry in a
// binding library's instance registry (several times the time of running
// the case, measured with pybind11).
#pragma once

#include <heron/heron.h>

#include "api.h"

namespace heron::python {

// A new Outcome object holding `outcome`, or nullptr with a Python error set.
PyObject* make_outcome(const heron::Outcome& outcome);

}  // namespace heron::python
