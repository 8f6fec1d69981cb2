// The whole core per triangle, as a batch of many cases would run it: three
// sides read from a text channel's buffer (tokenised and converted), Heron's
// formula with the five double variables, and the area rendered with 2
// decimals (bench/support/whole_core.h). The whole core and the formula run
// twice: as the program runs them (the formula on the hardware x87 unit where
// it answers for the software unit, x87hw) and on the software unit only.
// Timed against the C library doing the same with the hardware unit: strtold
// for each side, the formula in `long double` with double variables,
// snprintf("%.2Lf"). Each part is also timed alone against its own
// reference. All over the same random triangles; thread CPU time per
// triangle; with repetitions the medians are compared, and the ratios printed
// at the end come from this same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "realconv/realconv.h"
#include "support/ratio_reporter.h"
#include "textfile/textfile.h"
#include "support/whole_core.h"

#if !(defined(__x86_64__) || defined(__i386__))
#error "the reference needs an x87 unit behind long double"
#endif

namespace {

namespace x87 = heron::x87;
namespace tf = heron::textfile;
using x87::Extended;

constexpr int triangles = 4096;
// The program's control word: invalid, zero divide and overflow unmasked.
constexpr std::uint16_t program_control = 0x1332;

// Random valid triangles, one a line as an input file would hold them: sides
// from 1 to 10^4 written with 0 to 3 decimals, so the tokens run from 1 to 9
// bytes and most need the scaling's division.
struct Input {
  std::string text;  // every triangle, "a b c\r\n"
  std::vector<double> a, b, c, s;
};

const Input& input() {
  static const Input in = [] {
    Input r;
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> side(1.0, 10000.0);
    std::uniform_int_distribution<int> decimals(0, 3);
    char token[3][32];
    double v[3];
    while (static_cast<int>(r.a.size()) < triangles) {
      for (int k = 0; k < 3; ++k) {
        std::snprintf(token[k], sizeof token[k], "%.*f", decimals(rng), side(rng));
        v[k] = std::strtod(token[k], nullptr);
      }
      // Keep clear of degenerate triangles, whose area needs a negative root.
      if (v[0] + v[1] <= v[2] * 1.001 || v[1] + v[2] <= v[0] * 1.001 || v[0] + v[2] <= v[1] * 1.001)
        continue;
      r.text += std::string(token[0]) + " " + token[1] + " " + token[2] + "\r\n";
      r.a.push_back(v[0]);
      r.b.push_back(v[1]);
      r.c.push_back(v[2]);
      const double p = (v[0] + v[1] + v[2]) / 2;
      r.s.push_back(std::sqrt(p * (p - v[0]) * (p - v[1]) * (p - v[2])));
    }
    return r;
  }();
  return in;
}

// ---- heron ----------------------------------------------------------------------

heron_bench::WholeCore& core() {
  static heron_bench::WholeCore whole(input().text);
  return whole;
}

double heron_area(double a, double b, double c) {
  return heron_bench::WholeCore::area(a, b, c);
}

std::uint32_t heron_render(double s, heron::realconv::RealText& out) {
  return heron_bench::WholeCore::render(s, out);
}

// ---- the C library on the hardware unit ----------------------------------------

double c_area(double a, double b, double c) {
  const long double sum = (static_cast<long double>(a) + b) + c;
  const volatile double p = static_cast<double>(sum / 2);  // a double variable, as in memory
  const long double pe = p;
  long double t = (pe - a) * pe;
  t = t * (pe - b);
  t = t * (pe - c);
  long double root;
  asm("fsqrt" : "=t"(root) : "0"(t));
  return static_cast<double>(root);
}

int c_render(double s, char (&out)[64]) {
  return std::snprintf(out, sizeof out, "%.2Lf", static_cast<long double>(s));
}

// ---- benchmarks -------------------------------------------------------------------

void per_triangle(benchmark::State& state) {
  state.counters["ns_per_triangle"] = benchmark::Counter(
      triangles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <bool software_only>
void whole_core(benchmark::State& state) {
  heron_bench::WholeCore& whole = core();
  const heron_bench::SoftwareOnly software(software_only);
  x87::initialise();
  x87::load_control_word(program_control);
  heron::realconv::RealText out;
  std::uint64_t check = 0;
  for (auto _ : state) {
    whole.rewind();
    for (int i = 0; i < triangles; ++i) {
      const std::uint32_t n = whole.next(out);
      check += n + static_cast<unsigned char>(out[n - 4]);
    }
  }
  benchmark::DoNotOptimize(check);
  if (whole.io_result != 0) state.SkipWithError("a side did not read as a number");
  per_triangle(state);
}
void heron_core(benchmark::State& state) {
  whole_core<false>(state);
}
void heron_core_software(benchmark::State& state) {
  whole_core<true>(state);
}
BENCHMARK(heron_core);
BENCHMARK(heron_core_software);

void c_library_core(benchmark::State& state) {
  const Input& in = input();
  char out[64];
  std::uint64_t check = 0;
  for (auto _ : state) {
    const char* p = in.text.c_str();
    char* end;
    for (int i = 0; i < triangles; ++i) {
      const double a = static_cast<double>(std::strtold(p, &end));
      const double b = static_cast<double>(std::strtold(end, &end));
      const double c = static_cast<double>(std::strtold(end, &end));
      p = end;
      const int n = c_render(c_area(a, b, c), out);
      check += static_cast<unsigned>(n) + static_cast<unsigned char>(out[n - 4]);
    }
  }
  benchmark::DoNotOptimize(check);
  per_triangle(state);
}
BENCHMARK(c_library_core);

void heron_read_sides(benchmark::State& state) {
  heron_bench::WholeCore& whole = core();
  x87::initialise();
  x87::load_control_word(program_control);
  double sum = 0;
  for (auto _ : state) {
    whole.rewind();
    for (int i = 0; i < triangles; ++i) sum += whole.read_side() + whole.read_side() + whole.read_side();
  }
  benchmark::DoNotOptimize(sum);
  per_triangle(state);
}
BENCHMARK(heron_read_sides);

void c_strtold_sides(benchmark::State& state) {
  const Input& in = input();
  double sum = 0;
  for (auto _ : state) {
    const char* p = in.text.c_str();
    char* end;
    for (int i = 0; i < triangles; ++i) {
      sum += static_cast<double>(std::strtold(p, &end));
      sum += static_cast<double>(std::strtold(end, &end));
      sum += static_cast<double>(std::strtold(end, &end));
      p = end;
    }
  }
  benchmark::DoNotOptimize(sum);
  per_triangle(state);
}
BENCHMARK(c_strtold_sides);

template <double (*area)(double, double, double), bool software_only = false>
void formula(benchmark::State& state) {
  const heron_bench::SoftwareOnly software(software_only);
  x87::initialise();
  x87::load_control_word(program_control);
  const Input& in = input();
  static double s[triangles];
  for (auto _ : state) {
    for (int i = 0; i < triangles; ++i) s[i] = area(in.a[i], in.b[i], in.c[i]);
    benchmark::DoNotOptimize(s);
    benchmark::ClobberMemory();
  }
  per_triangle(state);
}
void heron_formula(benchmark::State& state) {
  formula<heron_area>(state);
}
void heron_formula_software(benchmark::State& state) {
  formula<heron_area, true>(state);
}
void hardware_formula(benchmark::State& state) {
  formula<c_area>(state);
}
BENCHMARK(heron_formula);
BENCHMARK(heron_formula_software);
BENCHMARK(hardware_formula);

void heron_render_area(benchmark::State& state) {
  x87::initialise();
  const Input& in = input();
  heron::realconv::RealText out;
  std::uint64_t check = 0;
  for (auto _ : state)
    for (int i = 0; i < triangles; ++i) {
      const std::uint32_t n = heron_render(in.s[i], out);
      check += n + static_cast<unsigned char>(out[n - 1]);
    }
  benchmark::DoNotOptimize(check);
  per_triangle(state);
}
BENCHMARK(heron_render_area);

void c_snprintf_area(benchmark::State& state) {
  const Input& in = input();
  char out[64];
  std::uint64_t check = 0;
  for (auto _ : state)
    for (int i = 0; i < triangles; ++i) {
      const int n = c_render(in.s[i], out);
      check += static_cast<unsigned>(n) + static_cast<unsigned char>(out[n - 1]);
    }
  benchmark::DoNotOptimize(check);
  per_triangle(state);
}
BENCHMARK(c_snprintf_area);

}  // namespace

int main(int argc, char** argv) {
  return heron_bench::run_with_ratios(argc, argv, "per triangle",
                                      {{"heron_core", "c_library_core", 1.0 / triangles},
                                       {"heron_core_software", "c_library_core", 1.0 / triangles},
                                       {"heron_core_software", "heron_core", 1.0 / triangles},
                                       {"heron_read_sides", "c_strtold_sides", 1.0 / triangles},
                                       {"heron_formula", "hardware_formula", 1.0 / triangles},
                                       {"heron_formula_software", "hardware_formula", 1.0 / triangles},
                                       {"heron_render_area", "c_snprintf_area", 1.0 / triangles}});
}
