// The two plain ports a trace shows beside the program: the same three tokens
// through strtod, double arithmetic and "%.2f", and through strtold, long
// double arithmetic with double variables and "%.2Lf". They are what users'
// own ports do, computed with the host's C library and arithmetic.
#pragma once

#include "heron/trace.h"

namespace heron::lib {

// Fills each step's port values, and the ports' summaries, from the program's
// steps in `trace` (its tokens, and its values to compare with).
void follow_ports(Trace& trace);

}  // namespace heron::lib
