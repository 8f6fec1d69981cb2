// Lines that end at each step of the run, and random sides that make no
// triangle, run three ways: as run_case runs them (the formula on the
// hardware where it answers, else the software chain, handing over to the
// unit's steps where it leaves the normal path or at a root of a negative
// number), on the software unit only, and traced (every step on the unit,
// one by one). Status, report and output.txt must be the same three times.
#include <gtest/gtest.h>
#include <heron/heron.h>
#include <heron/trace.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "random_inputs.h"
#include "x87hw/x87hw.h"

namespace heron::x87hw {
namespace {

void expect_same_three_ways(const std::string& input, Trace& trace) {
  use_software_only(false);
  const Outcome fast = run_case(input);
  use_software_only(true);
  const Outcome soft = run_case(input);
  use_software_only(false);
  trace_case(input, trace);
  const Outcome& steps = trace.outcome;
  for (const Outcome* o : {&fast, &soft}) {
    ASSERT_EQ(o->status, steps.status) << input;
    ASSERT_EQ(o->report_bytes(), steps.report_bytes()) << input;
    ASSERT_EQ(o->output_written, steps.output_written) << input;
    ASSERT_EQ(o->output_bytes(), steps.output_bytes()) << input;
  }
}

// Where each line ends (the report, or the area written).
const char* const fault_lines[] = {
    "x 4 5",                    // reading: not a number
    "1e5000 4 5",               // reading: a side beyond the double range
    "1.7e308 1.7e308 1.7e308",  // half-perimeter: p beyond the double range
    "1e200 1e200 1e200",        // area: s beyond the double range
    "1e-200 1e-200 1e-200",     // area: s below the double range
    "1 2 10",                   // the root of a negative number
    "3 4 100",
    "1e300 1e300 1e301",
    "1e-300 1e-300 1e-299",
    "1e-310 1e-310 1e-309",     // denormal sides, no triangle
    "4.9e-324 4.9e-324 1e-323",
    "-3 -4 -5",                 // negative sides: p below every side
    "-3 4 5",                   // two negative factors: a positive product
    "0 0 1",                    // p - c negative, with zero sides
    "1 1 2",                    // p - c is zero: area 0
    "0 0 0",
    "1e308 1e308 1e-308",
    "1 1 1.99999999999999999",  // nearly flat
    "1 1 2.0000000000000004",   // just no triangle
    "3 4 5",                    // exact: the software chain
    "6 8 10",
};

TEST(FaultLines, EachStepEndsAsTheSteps) {
  auto trace = std::make_unique<Trace>();
  for (const char* line : fault_lines) {
    expect_same_three_ways(std::string(line) + "\r\n", *trace);
    expect_same_three_ways(line, *trace);  // no line end
  }
}

// Sides of every scale that make no triangle (one side longer than the
// other two together, by a little or by far), and some that nearly do.
TEST(FaultLines, RandomSidesThatMakeNoTriangle) {
  auto trace = std::make_unique<Trace>();
  std::mt19937_64 rng(20261218);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::ldexp(1.0, static_cast<int>(rng() % 2000) - 1000);
    const double a = (0.01 + unit(rng)) * scale, b = (0.01 + unit(rng)) * scale;
    const double over = rng() % 2 ? unit(rng) * (a + b) : std::ldexp(unit(rng), -static_cast<int>(rng() % 60));
    const double c = a + b + over * (rng() % 4 == 0 ? -1 : 1);
    char line[128];
    const int order = static_cast<int>(rng() % 3);
    const double sides[3][3] = {{a, b, c}, {c, a, b}, {b, c, a}};
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g", sides[order][0], sides[order][1],
                  sides[order][2]);
    expect_same_three_ways(line, *trace);
    if (HasFatalFailure()) return;
  }
}

// Random inputs of every kind, as the other tests draw them.
TEST(FaultLines, RandomInputs) {
  auto trace = std::make_unique<Trace>();
  std::mt19937_64 rng(20261219);
  for (int i = 0; i < 20000; ++i) {
    const std::string input = rng() % 2 ? heron_test::random_triangle(rng) : heron_test::random_input(rng);
    expect_same_three_ways(input, *trace);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace heron::x87hw
