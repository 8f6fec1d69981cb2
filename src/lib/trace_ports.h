// The two plain ports a trace shows beside the program: the same three tokens
// through strtod, double arithmetic and "%.2f", and through strtold, long
// double arithmetic with double variables and "%.2Lf". They are what users'
// own ports do, computed with the host's C library and arithmetic.
#pragma once

#include "heron/trace.h"

namespace heron::lib {

// Fills each step's port values, and the ports' summaries, from the program's
// steps in `trace` (its tokens, and its values to compare with).
// A caller's stop function, asked by each part of a trace once per
// trace_stop_interval bytes it reads or scans; once it has answered true,
// `stopped` stays set and every later part ends at once.
struct StopCheck {
  TraceStop stop;
  void* context;
  bool stopped = false;
  bool ask() noexcept {
    if (!stopped) stopped = stop(context);
    return stopped;
  }
};

// False when `stop` (which may be none) ended it early.
bool follow_ports(Trace& trace, StopCheck* stop);

}  // namespace heron::lib
