// The benchmarks' ratio printer: runs the benchmarks named on the command
// line through the console reporter, keeps each one's CPU time per iteration
// (steadier than wall time on a shared machine; with repetitions the median,
// which one slow repetition does not move), and after the runs prints each
// pair's times and ratio, both sides measured in this same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace heron_bench {

// `ours` against the reference `theirs`; `scale` turns a time per iteration
// into the time per item the heading names (1 / items per iteration).
struct RatioPair {
  const char* ours;
  const char* theirs;
  double scale = 1;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // One thread's runs only: a benchmark also run on more threads has the
    // same function name there.
    for (const Run& run : runs)
      if (run.threads == 1 && (run.run_type == Run::RT_Iteration
                                   ? !run.repetitions || run.repetitions == 1
                                   : run.aggregate_name == "median"))
        time_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // A pair missing from the run (filtered out) prints nothing.
  void print_ratios(const char* heading, std::initializer_list<RatioPair> pairs) const {
    std::printf("\n%s (ns, CPU time; medians when repeated):\n", heading);
    for (const RatioPair& pair : pairs) {
      const auto a = time_.find(pair.ours);
      const auto b = time_.find(pair.theirs);
      if (a == time_.end() || b == time_.end() || a->second <= 0) continue;
      std::printf("  %-18s %8.1f   %-18s %8.1f   ratio %.3f (%.2fx as fast)\n", pair.ours, a->second * pair.scale,
                  pair.theirs, b->second * pair.scale, a->second / b->second, b->second / a->second);
    }
  }

 private:
  std::map<std::string, double> time_;
};

// The whole of a benchmark program's main: the runs, then the ratios.
inline int run_with_ratios(int argc, char** argv, const char* heading, std::initializer_list<RatioPair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(heading, pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace heron_bench
