// The conversions against the C library on the same tokens and values:
// parse_decimal against strtold and strtod, render_real (width 2, 2 decimals,
// the program's setting) against snprintf("%.2Lf"). After the runs the ratios
// to the C library, measured in this same run, are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "realconv/realconv.h"
#include "support/ratio_reporter.h"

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

// Long tokens: 40 integer digits and 8 fraction digits, 29 of them past the
// exact range, where each digit is a rounded multiply and add.
const char* const long_tokens[] = {
    "5523421588204169802041305185528770123372.20261860",
    "6880304365210408210453275202488476507943.57462544",
    "7659181933957832507677112858013578496590.98576992",
    "6079840969540675460426325183882190074060.02508363",
    "7977230592421252253904614865702009722882.12435057",
    "5687623772429549547876698841347116879256.49934330",
    "7000000000000000000000000000000000000000.00000000",
    "9999999999999999999999999999999999999999.99999999",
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

void parse_decimal_long(benchmark::State& state) {
  heron::x87::initialise();
  for (auto _ : state)
    for (const char* t : long_tokens) benchmark::DoNotOptimize(heron::realconv::parse_decimal(t));
  state.SetItemsProcessed(state.iterations() * std::size(long_tokens));
}
BENCHMARK(parse_decimal_long);

// The same digits accumulated the plain way, each step the unit's multiply
// and add (operand tests, range tests and flags each time), then scaled.
void stepwise_long(benchmark::State& state) {
  heron::x87::initialise();
  const Extended ten = heron::x87::load_int32(10);
  for (auto _ : state)
    for (const char* t : long_tokens) {
      Extended v = heron::x87::positive_zero;
      for (const char* p = t; *p != '\0'; ++p)
        if (*p != '.') v = heron::x87::add(heron::x87::multiply(v, ten), heron::x87::load_int32(*p - '0'));
      benchmark::DoNotOptimize(heron::realconv::scale_by_pow10(v, -8));
    }
  state.SetItemsProcessed(state.iterations() * std::size(long_tokens));
}
BENCHMARK(stepwise_long);

void c_strtold_long(benchmark::State& state) {
  for (auto _ : state)
    for (const char* t : long_tokens) benchmark::DoNotOptimize(std::strtold(t, nullptr));
  state.SetItemsProcessed(state.iterations() * std::size(long_tokens));
}
BENCHMARK(c_strtold_long);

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

}  // namespace

int main(int argc, char** argv) {
  const double per_token = 1.0 / std::size(tokens);
  const double per_value = 1.0 / std::size(values);
  const double per_long = 1.0 / std::size(long_tokens);
  return heron_bench::run_with_ratios(argc, argv, "per conversion",
                                      {{"parse_decimal", "c_strtold", per_token},
                                       {"parse_decimal", "c_strtod", per_token},
                                       {"parse_decimal_long", "c_strtold_long", per_long},
                                       {"parse_decimal_long", "stepwise_long", per_long},
                                       {"render_real", "c_snprintf_Lf", per_value}});
}
