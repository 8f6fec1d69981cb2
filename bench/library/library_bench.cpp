// run_case per triangle against the same triangle done natively in the same
// run: strtold for the three sides, long double arithmetic with double
// variables, snprintf("%.2Lf") for the line. Both go over the same 1024 valid
// triangles. Each also runs on 2 threads (real time, so items_per_second is
// the throughput of both threads together).
#include <benchmark/benchmark.h>
#include <heron/heron.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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

BENCHMARK(RunCase)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(NativeLongDouble)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
