// The extension module heron._heron, on the stable ABI: one build serves
// every CPython from 3.8 on. The package heron (heron/__init__.py) gives its
// functions their documented signatures; a feature here is one table of
// functions (bindings.h).
#include <heron/heron.h>

#include "api.h"
#include "bindings.h"

namespace {

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "_heron", "The compiled part of the heron package (see help(heron)).", -1,
    nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__heron() {
  using namespace heron::python;
  PyObject* module = PyModule_Create(&module_definition);
  if (module == nullptr) return nullptr;
  if (PyModule_AddFunctions(module, case_call_methods) != 0 ||
      PyModule_AddFunctions(module, text_call_methods) != 0 ||
      PyModule_AddFunctions(module, trace_methods) != 0 ||
      PyModule_AddFunctions(module, escape_methods) != 0 ||
#ifdef HERON_PYTHON_TEST_HOOKS
      PyModule_AddFunctions(module, test_hook_methods) != 0 ||
#endif
      add_outcome(module) != 0 ||
      PyModule_AddStringConstant(module, "__version__", heron::version()) != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
