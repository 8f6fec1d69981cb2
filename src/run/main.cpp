// heron: the area of a triangle from input.txt to output.txt. No arguments,
// no environment, no standard input: everything is fixed.
#include "run/run.h"

int main() {
  heron::run::RunState state;  // the process's one run: it ends with the process
  heron::run::start_up(state);
  heron::run::main_sequence(heron::run::program_host, state);
  heron::run::end_run();
}
