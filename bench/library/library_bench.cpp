// run_case per triangle against the same triangle done natively in the same
// run: strtold for the three sides, long double arithmetic with double
// variables, snprintf("%.2Lf") for the line; and against the whole core
// alone (reading, formula, render: what run_case adds is its own cost). All
// go over the same 1024 valid triangles. run_case and the native loop also
// run on 2 threads (real time, so items_per_second is the throughput of both
// threads together). The ratios printed at the end are CPU time, one thread.
#include <benchmark/benchmark.h>
#include <heron/heron.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/ratio_reporter.h"
#include "support/whole_core.h"
#include "x87/x87.h"

namespace {

const std::vector<std::string>& triangles() {
  static const std::vector<std::string> inputs = [] {
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::string> made;
    for (int i = 0; i < 1024; ++i) {
      const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-3, 6)(rng));
      const double a = (unit(rng) + 0.01) * scale;
      const double b = (unit(rng) + 0.01) * scale;
      const double c = std::fabs(a - b) + unit(rng) * (a + b - std::fabs(a - b));
      char text[96];
      std::snprintf(text, sizeof text, "%.6g %.6g %.6g\r\n", a, b, c);
      made.push_back(text);
    }
    return made;
  }();
  return inputs;
}

// The same triangles as one text, a line each, for the whole core.
const std::string& triangle_text() {
  static const std::string text = [] {
    std::string all;
    for (const std::string& t : triangles()) all += t;
    return all;
  }();
  return text;
}

void RunCase(benchmark::State& state) {
  const auto& inputs = triangles();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 331;
  for (auto _ : state) {
    const heron::Outcome outcome = heron::run_case(inputs[i++ % inputs.size()]);
    benchmark::DoNotOptimize(outcome.output_size);
  }
  state.SetItemsProcessed(state.iterations());
}

void NativeLongDouble(benchmark::State& state) {
  const auto& inputs = triangles();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 331;
  char line[64];
  for (auto _ : state) {
    const char* text = inputs[i++ % inputs.size()].c_str();
    char* end = nullptr;
    const double a = static_cast<double>(std::strtold(text, &end));
    const double b = static_cast<double>(std::strtold(end, &end));
    const double c = static_cast<double>(std::strtold(end, &end));
    const double p = static_cast<double>(((static_cast<long double>(a) + b) + c) / 2);
    const long double pe = p;
    const double s = static_cast<double>(std::sqrt(((pe - a) * pe) * (pe - b) * (pe - c)));
    const int length = std::snprintf(line, sizeof line, "s=%.2Lf\r\n", static_cast<long double>(s));
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}

// A triangle's whole core, under the program's control word; the text is
// rewound after each pass over the 1024 triangles.
void WholeCore(benchmark::State& state) {
  heron::x87::initialise();
  heron::x87::load_control_word(0x1332);
  heron_bench::WholeCore whole(triangle_text());
  heron::realconv::RealText out;
  std::size_t i = 0;
  whole.rewind();
  for (auto _ : state) {
    if (i++ % 1024 == 0) whole.rewind();
    benchmark::DoNotOptimize(whole.next(out));
  }
  state.SetItemsProcessed(state.iterations());
}

void RunCaseSoftware(benchmark::State& state) {
  const heron_bench::SoftwareOnly software(true);
  RunCase(state);
}
void WholeCoreSoftware(benchmark::State& state) {
  const heron_bench::SoftwareOnly software(true);
  WholeCore(state);
}

BENCHMARK(RunCase)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(NativeLongDouble)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(WholeCore);
BENCHMARK(RunCaseSoftware);
BENCHMARK(WholeCoreSoftware);

}  // namespace

int main(int argc, char** argv) {
  return heron_bench::run_with_ratios(
      argc, argv, "per case",
      {{"RunCase", "WholeCore"},
       {"RunCaseSoftware", "WholeCoreSoftware"},
       {"RunCase", "NativeLongDouble"},
       {"WholeCore", "NativeLongDouble"}});
}
