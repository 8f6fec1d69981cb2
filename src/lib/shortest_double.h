// The shortest decimal that reads back to a double, as std::to_chars(first,
// last, double) writes it, for standard libraries whose to_chars has no
// floating-point overloads (the WebAssembly build's). Built from printf and
// strtod only; a test compares it with std::to_chars over random doubles.
#pragma once

#include <cstddef>

namespace heron::lib {

// Room shortest_double always has enough with (24 characters and a NUL).
inline constexpr std::size_t shortest_double_room = 32;

// Writes `value` into `out` (at least shortest_double_room) with a NUL;
// returns the count without it.
std::size_t shortest_double(double value, char* out) noexcept;

}  // namespace heron::lib
