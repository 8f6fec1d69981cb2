// The conversions against the C library on the same tokens and values:
// parse_decimal against strtold and strtod, render_real (width 2, 2 decimals,
// the program's setting) against snprintf("%.2Lf"). After the runs the ratios
// to the C library, measured in this same run, are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "realconv/realconv.h"

namespace {

using heron::x87::Extended;

// Side lengths as an input file would hold them, from short integers to
// 20-digit and exponent forms.
const char* const tokens[] = {
    "3",          "4",         "5",           "12.5",          "0.001",
    "7.25",       "100",       "123456.789",  "6.02214076e23", "-2.5E-3",
    "1e10",       "0.1",       "3.14159",     "2718281828",    "1.5e-7",
    "65536.0625", "42",        "9.999999",    "12345678901234567890", "1.7976931348623157e308",
};

// Areas as the program would print them.
const double values[] = {
    6.0,      0.0,      12345.678, 0.125,   2.675,   99.995, 1.0e10,  3.3333333333333335,
    0.00001,  1.0e35,   7.5e-3,    1234.5,  43.3,    1.0e20, 0.5,     2.5e15,
};

void parse_decimal(benchmark::State& state) {
  heron::x87::initialise();
  for (auto _ : state)
    for (const char* t : tokens) benchmark::DoNotOptimize(heron::realconv::parse_decimal(t));
  state.SetItemsProcessed(state.iterations() * std::size(tokens));
}
BENCHMARK(parse_decimal);

void c_strtold(benchmark::State& state) {
  for (auto _ : state)
    for (const char* t : tokens) benchmark::DoNotOptimize(std::strtold(t, nullptr));
  state.SetItemsProcessed(state.iterations() * std::size(tokens));
}
BENCHMARK(c_strtold);

void c_strtod(benchmark::State& state) {
  for (auto _ : state)
    for (const char* t : tokens) benchmark::DoNotOptimize(std::strtod(t, nullptr));
  state.SetItemsProcessed(state.iterations() * std::size(tokens));
}
BENCHMARK(c_strtod);

void render_real(benchmark::State& state) {
  heron::x87::initialise();
  std::vector<Extended> extended;
  for (double d : values) extended.push_back(heron::x87::load_double(d));
  char out[256];
  for (auto _ : state)
    for (const Extended& v : extended) {
      benchmark::DoNotOptimize(heron::realconv::render_real(v, 2, 2, out));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * std::size(values));
}
BENCHMARK(render_real);

void c_snprintf_Lf(benchmark::State& state) {
  // The same values widened exactly, as the legacy program holds them.
  std::vector<long double> widened(std::begin(values), std::end(values));
  char out[512];
  for (auto _ : state)
    for (long double v : widened) {
      benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.2Lf", v));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * std::size(values));
}
BENCHMARK(c_snprintf_Lf);

// Keeps each run's CPU time per iteration (steadier than wall time on a shared
// machine) so the ratios can be printed at the end; with repetitions, the mean.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
        time_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratios() const {
    auto ratio = [this](const char* ours, const char* theirs) {
      const auto a = time_.find(ours);
      const auto b = time_.find(theirs);
      if (a == time_.end() || b == time_.end() || a->second <= 0) return;
      std::printf("%-14s is %5.2fx as fast as %s (CPU time)\n", ours, b->second / a->second, theirs);
    };
    ratio("parse_decimal", "c_strtold");
    ratio("parse_decimal", "c_strtod");
    ratio("render_real", "c_snprintf_Lf");
  }

 private:
  std::map<std::string, double> time_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
