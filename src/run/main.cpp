// heron: the area of a triangle from input.txt to output.txt. No arguments,
// no environment, no standard input: everything is fixed.
#include "run/run.h"

int main() {
  heron::run::start_up();
  heron::run::main_sequence(heron::run::program_host);
  heron::run::end_run();
}
