/*
 * Defines heron.Outcome, a read-only Python object that stores a run's status, two flags and the
 * report and output bytes inline after a small header. make_outcome copies a heron::Outcome in,
 * and the getters slice the inline bytes back out as status, report, output or line. state() packs
 * them into the tuple that hashing and pickling share. Unpickling goes through the module function
 * _outcome, which rebuilds a heron::Outcome from that tuple and passes it to make_outcome.
 * add_outcome must run when the module is created and before any Outcome is made, since it creates
 * the type and the function the rest use.
 */
#include "outcome_type.h"

#include "bindings.h"
#include "escape_call.h"

#include <heron/escape.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace heron::python {
namespace {

// Only the bytes a run left, not heron::Outcome's fixed buffers: a short
// case's result takes 48 or 64 bytes instead of 144, and a million of them
// that much less fresh memory to fault in and fill (most of what making them
// costs).
struct OutcomeObject {
  PyObject_VAR_HEAD  // ob_size: the bytes held
  unsigned char status;
  bool output_written;
  unsigned char report_size;
  unsigned char output_size;
  // The variable tail: the type's basic size stops at this member's offset and each item is one
  // byte, so PyObject_NewVar with report + output items leaves exactly that many bytes here; e.g.
  // a 32-byte report and a 6-byte output take 38.
  char bytes[1];  // the report, then the output
};
// Both lengths are stored in unsigned char, so neither of heron::Outcome's buffers may exceed 255
// bytes.
static_assert(sizeof(heron::Outcome::report) <= 255 && sizeof(heron::Outcome::output) <= 255);

// Set once by add_outcome and kept for the module's lifetime: make_outcome and compare use the
// type, reduce uses the function.
PyTypeObject* outcome_type = nullptr;
PyObject* from_state_function = nullptr;  // heron._heron._outcome, for pickling

// Valid only for objects of outcome_type; every slot below receives self through that type.
const OutcomeObject& of(PyObject* self) { return *reinterpret_cast<const OutcomeObject*>(self); }

std::string_view report_of(const OutcomeObject& o) { return {o.bytes, o.report_size}; }
// The output starts right after the report, so a report_size of 0 puts it at bytes[0].
std::string_view output_of(const OutcomeObject& o) { return {o.bytes + o.report_size, o.output_size}; }

PyObject* bytes(std::string_view text) {
  return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* get_status(PyObject* self, void*) { return PyLong_FromLong(of(self).status); }
PyObject* get_report(PyObject* self, void*) { return bytes(report_of(of(self))); }
PyObject* get_output(PyObject* self, void*) {
  // An unwritten output is None, distinct from an empty b'', so the two compare and hash
  // differently.
  if (!of(self).output_written) Py_RETURN_NONE;
  return bytes(output_of(of(self)));
}
PyObject* get_line(PyObject* self, void*) {
  // As heron::result_line.
  std::string_view text = of(self).report_size != 0 ? report_of(of(self)) : output_of(of(self));
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  // Latin-1 maps each byte to one code point, so any bytes decode without error, one character per
  // byte.
  return PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
}

// (status, report, output): what pickling, hashing and repr are made of.
PyObject* state(PyObject* self) {
  PyObject* report = get_report(self, nullptr);
  PyObject* output = get_output(self, nullptr);
  // If either getter failed, no tuple is built and nullptr returns with its error still set;
  // Py_XDECREF releases whichever one succeeded.
  PyObject* tuple = report && output ? Py_BuildValue("(iOO)", of(self).status, report, output) : nullptr;
  Py_XDECREF(report);
  Py_XDECREF(output);
  return tuple;
}

PyObject* repr(PyObject* self) {
  PyObject* report = get_report(self, nullptr);
  PyObject* output = get_output(self, nullptr);
  PyObject* text = report && output ? PyUnicode_FromFormat("Outcome(status=%d, report=%R, output=%R)",
                                                           of(self).status, report, output)
                                    : nullptr;
  Py_XDECREF(report);
  Py_XDECREF(output);
  return text;
}

// The text for people: the bytes through the library's escaper, as
// heron-batch shows them (the repr stays Python's, bytes literals that read
// back as they are).
PyObject* str(PyObject* self) {
  const OutcomeObject& o = of(self);
  // The capacity passed is each field's full size times escape_growth, so it covers the longest
  // report or output the field can hold.
  PyObject* report = escaped_text(report_of(o), true, sizeof(heron::Outcome::report) * escape_growth);
  PyObject* output = o.output_written
                         ? escaped_text(output_of(o), true, sizeof(heron::Outcome::output) * escape_growth)
                         : PyUnicode_FromString("None");
  PyObject* text = report && output ? PyUnicode_FromFormat("status=%d report=%U output=%U", o.status, report, output)
                                    : nullptr;
  Py_XDECREF(report);
  Py_XDECREF(output);
  return text;
}

// Must agree with state(): objects equal here give equal state tuples, so equal objects hash
// alike.
bool same(const OutcomeObject& a, const OutcomeObject& b) {
  return a.status == b.status && report_of(a) == report_of(b) &&
         a.output_written == b.output_written && output_of(a) == output_of(b);
}

PyObject* compare(PyObject* self, PyObject* other, int op) {
  // Returning NotImplemented lets Python fall back, so == with another type ends in an identity
  // test, and <, > and the rest raise TypeError.
  if (!PyObject_TypeCheck(other, outcome_type) || (op != Py_EQ && op != Py_NE)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  return PyBool_FromLong(same(of(self), of(other)) == (op == Py_EQ));
}

Py_hash_t hash(PyObject* self) {
  PyObject* tuple = state(self);
  // -1 tells Python that an error is set.
  if (tuple == nullptr) return -1;
  const Py_hash_t value = PyObject_Hash(tuple);
  Py_DECREF(tuple);
  return value;
}

PyObject* reduce(PyObject* self, PyObject*) {
  PyObject* tuple = state(self);
  // N hands the tuple's reference to the result; on load, pickle calls _outcome(status, report,
  // output).
  return tuple ? Py_BuildValue("(ON)", from_state_function, tuple) : nullptr;
}

void dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_Free(self);  // as PyObject_NewVar allocated it
  Py_DECREF(type);      // instances of a heap type hold a reference to it
}

// Outcomes come only from runs (and unpickling).
PyObject* refuse_new(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "cannot create 'heron.Outcome' instances");
  return nullptr;
}

// _outcome(status, report, output): the inverse of state(), for unpickling
// (results cross processes on a cluster). A plain module function, so that
// pickle refers to it by name.
PyObject* from_state(PyObject*, PyObject* args) {
  int status = 0;
  PyObject* report_object = nullptr;
  PyObject* output = nullptr;
  // S accepts only bytes, so report_object needs no check before PyBytes_AsStringAndSize; output
  // may be any object and is checked below.
  if (!PyArg_ParseTuple(args, "iSO:_outcome", &status, &report_object, &output)) return nullptr;
  char* report = nullptr;
  Py_ssize_t report_size = 0;
  PyBytes_AsStringAndSize(report_object, &report, &report_size);
  heron::Outcome outcome;
  char* output_bytes = nullptr;
  Py_ssize_t output_size = 0;
  // Output other than None must be bytes; anything else fails here with the error
  // PyBytes_AsStringAndSize sets.
  if (output != Py_None && PyBytes_AsStringAndSize(output, &output_bytes, &output_size) != 0) return nullptr;
  // Rejects a state no run could give, e.g. status 256 or a report longer than heron::Outcome's
  // buffer, before anything is copied into the fixed buffers.
  if (status < 0 || status > 255 || report_size > Py_ssize_t{sizeof outcome.report} ||
      output_size > Py_ssize_t{sizeof outcome.output}) {
    PyErr_SetString(PyExc_ValueError, "not the state of an Outcome");
    return nullptr;
  }
  outcome.status = status;
  std::memcpy(outcome.report, report, static_cast<std::size_t>(report_size));
  outcome.report_size = static_cast<std::size_t>(report_size);
  if (output != Py_None) {
    std::memcpy(outcome.output, output_bytes, static_cast<std::size_t>(output_size));
    outcome.output_size = static_cast<std::size_t>(output_size);
    outcome.output_written = true;
  }
  return make_outcome(outcome);
}

PyMethodDef from_state_definition = {
    "_outcome", from_state, METH_VARARGS,
    "_outcome(status, report, output): an Outcome from its state, for unpickling."};

PyGetSetDef properties[] = {
    {"status", get_status, nullptr,
     "Exit status: 0 after a normal run, else the run-time error number (1 to 255).", nullptr},
    {"report", get_report, nullptr, "The report line with its CR LF, or b'' when the run succeeded.",
     nullptr},
    {"output", get_output, nullptr,
     "The bytes of output.txt after the run, or None when the run leaves it untouched.", nullptr},
    {"line", get_line, nullptr, "The line heron-batch prints for this case (no CR LF).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyMethodDef methods[] = {{"__reduce__", reduce, METH_NOARGS, nullptr},
                         {nullptr, nullptr, 0, nullptr}};

const char outcome_doc[] = R"doc(What one run of heron does with a case's input.txt (read-only).

status  exit status: 0 after a normal run, else the run-time error number
report  the report line heron prints (b'Runtime error 106 at 00401057\r\n'),
        b'' when none
output  the bytes output.txt holds after the run (b's=6.00\r\n'), or None
        when the run leaves output.txt untouched (it ended before opening it)
line    the line heron-batch prints for the case: the report, or else the
        output line, without CR LF

Outcomes compare equal when all of these are; they hash and pickle. repr()
shows the bytes as Python literals; str() shows them as heron-batch does,
escaped by one table (\\ \" \t \n \r, \xHH, \u{HHHH}).)doc";

PyType_Slot slots[] = {{Py_tp_doc, const_cast<char*>(outcome_doc)},
                       {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
                       {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
                       {Py_tp_repr, reinterpret_cast<void*>(repr)},
                       {Py_tp_str, reinterpret_cast<void*>(str)},
                       {Py_tp_hash, reinterpret_cast<void*>(hash)},
                       {Py_tp_richcompare, reinterpret_cast<void*>(compare)},
                       {Py_tp_getset, properties},
                       {Py_tp_methods, methods},
                       {0, nullptr}};

// A basic size that ends at bytes and an item size of 1: the layout make_outcome relies on.
PyType_Spec outcome_type_shape = {"heron.Outcome", offsetof(OutcomeObject, bytes), 1,
                                  Py_TPFLAGS_DEFAULT, slots};

// The type is fixed from 3.10 on, which knows the flag (bit 8 means nothing
// to 3.8 and 3.9, whose heap types stay mutable).
constexpr unsigned long immutable_type = 1UL << 8;
// Where the headers define the flag, the spelled-out bit must equal it; older headers lack it,
// which is why it is spelled out.
static_assert(
#ifdef Py_TPFLAGS_IMMUTABLETYPE
    Py_TPFLAGS_IMMUTABLETYPE == immutable_type
#else
    true
#endif
);

}  // namespace

PyObject* make_outcome(const heron::Outcome& outcome) {
  const std::size_t report = outcome.report_size, output = outcome.output_size;
  // One block holds the header plus report + output bytes; the static_assert above keeps both
  // sizes within unsigned char.
  OutcomeObject* object = PyObject_NewVar(OutcomeObject, outcome_type, static_cast<Py_ssize_t>(report + output));
  if (object == nullptr) return nullptr;
  object->status = static_cast<unsigned char>(outcome.status);
  object->output_written = outcome.output_written;
  object->report_size = static_cast<unsigned char>(report);
  object->output_size = static_cast<unsigned char>(output);
  std::memcpy(object->bytes, outcome.report, report);
  std::memcpy(object->bytes + report, outcome.output, output);
  return reinterpret_cast<PyObject*>(object);
}

int add_outcome(PyObject* module) {
  // Sets the flag only when the running interpreter is 3.10 or later. It must come before
  // PyType_FromSpec, which reads the flags.
  if (runtime_version() >= 0x030a0000) outcome_type_shape.flags |= immutable_type;
  outcome_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&outcome_type_shape));
  if (outcome_type == nullptr) return -1;
  Py_INCREF(outcome_type);  // one for the module, one kept here
  if (PyModule_AddObject(module, "Outcome", reinterpret_cast<PyObject*>(outcome_type)) != 0) {
    Py_DECREF(outcome_type);
    return -1;
  }
  // The module's name becomes the function's module, so pickle can record where to find _outcome
  // by name.
  PyObject* name = PyModule_GetNameObject(module);
  if (name == nullptr) return -1;
  from_state_function = PyCFunction_NewEx(&from_state_definition, module, name);
  Py_DECREF(name);
  if (from_state_function == nullptr) return -1;
  // A second reference is kept here, because PyModule_AddObject takes one on success.
  Py_INCREF(from_state_function);
  if (PyModule_AddObject(module, "_outcome", from_state_function) != 0) {
    Py_DECREF(from_state_function);
    return -1;
  }
  return 0;
}

}  // namespace heron::python
