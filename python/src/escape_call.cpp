// Bytes shown to people from Python (the human-facing text of the reprs),
// through the library's one escaper, heron/escape.h, whose table is
// documented there: _escape(data) and _quote(data, room) for heron.trace,
// escaped_text for Outcome's str.
#include "escape_call.h"

#include <heron/escape.h>

#include <memory>

#include "bindings.h"
#include "bytes_like.h"

namespace heron::python {

PyObject* escaped_text(std::string_view bytes, bool quoted, std::size_t room) {
  // The escaper writes well-formed UTF-8 (every byte outside it is \xHH).
  const std::size_t most = quoted ? room + 4 : bytes.size() * escape_growth;
  char small[512];
  std::unique_ptr<char[]> large;
  char* out = small;
  if (most > sizeof small) {
    large.reset(new char[most]);
    out = large.get();
  }
  const std::size_t size = quoted ? quote(bytes, out, room) : escape(bytes, out, most).written;
  return PyUnicode_DecodeUTF8(out, static_cast<Py_ssize_t>(size), "strict");
}

namespace {

PyObject* escape_entry(PyObject*, PyObject* data) {
  return guarded([data] {
    const BytesLike held(data, "data");
    return escaped_text(held.bytes(), false, 0);
  });
}

PyObject* quote_entry(PyObject*, PyObject* args) {
  PyObject* data = nullptr;
  Py_ssize_t room = 0;
  if (!PyArg_ParseTuple(args, "On:_quote", &data, &room)) return nullptr;
  return guarded([data, room] {
    if (room < 0) fail(PyExc_ValueError, "room must not be negative");
    const BytesLike held(data, "data");
    return escaped_text(held.bytes(), true, static_cast<std::size_t>(room));
  });
}

}  // namespace

PyMethodDef escape_methods[] = {
    {"_escape", escape_entry, METH_O,
     "_escape(data): data's bytes as the library's escaper writes them (str)."},
    {"_quote", quote_entry, METH_VARARGS,
     "_quote(data, room): data escaped between double quotes, at most room characters between "
     "them; \"..\" after the closing quote when it was cut."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace heron::python
