// Bytes as the library's escaper shows them, as a Python str.
#pragma once

#include <cstddef>
#include <string_view>

#include "api.h"

namespace heron::python {

// `bytes` escaped (heron/escape.h), or with `quoted` between double quotes with
// at most `room` bytes between them (heron::quote); a new reference, or
// nullptr with an error set.
PyObject* escaped_text(std::string_view bytes, bool quoted, std::size_t room);

}  // namespace heron::python
