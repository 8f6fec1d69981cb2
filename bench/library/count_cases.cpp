// A plain loop for counting instructions with callgrind, where a benchmark
// library's own work would blur the count: `count_cases run_case N` runs
// run_case N times, `count_cases core N` the whole core N times, over the
// library benchmark's 1024 triangles. The per-case count is the difference
// of two runs over the difference of their N, e.g.
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null count_cases run_case 1000
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null count_cases run_case 11000
// (valgrind computes x87 in doubles, so the formula takes the software unit
// there: the self-test sees to it).
#include <heron/heron.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/whole_core.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "run_case") != 0 && std::strcmp(argv[1], "core") != 0)) {
    std::fprintf(stderr, "usage: count_cases run_case|core N\n");
    return 2;
  }
  const long n = std::strtol(argv[2], nullptr, 10);
  // The same triangles as library_bench.
  std::mt19937_64 rng(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 1024; ++i) {
    const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-3, 6)(rng));
    const double a = (unit(rng) + 0.01) * scale;
    const double b = (unit(rng) + 0.01) * scale;
    const double c = std::fabs(a - b) + unit(rng) * (a + b - std::fabs(a - b));
    char line[96];
    std::snprintf(line, sizeof line, "%.6g %.6g %.6g\r\n", a, b, c);
    lines.push_back(line);
    text += line;
  }
  unsigned long check = 0;
  if (argv[1][0] == 'r') {
    for (long i = 0; i < n; ++i) check += heron::run_case(lines[i % 1024]).output_size;
  } else {
    heron::x87::initialise();
    heron::x87::load_control_word(0x1332);
    heron_bench::WholeCore whole(text);
    heron::realconv::RealText out;
    for (long i = 0; i < n; ++i) {
      if (i % 1024 == 0) whole.rewind();
      check += whole.next(out);
    }
  }
  std::printf("%lu\n", check);
  return 0;
}
