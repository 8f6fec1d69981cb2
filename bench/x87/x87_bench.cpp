// Each software operation timed side by side with the same operation of the
// hardware x87 unit (`long double` on x86 with GCC/Clang), in one benchmark,
// over the same 1024 random operands. Reported per operation: sw_ns and hw_ns
// (nanoseconds per operation, thread CPU time) and ratio = software time /
// hardware time. The benchmark's own time is the software time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>

#include "long_double.h"
#include "x87/x87.h"

#ifndef HERON_X87_HARDWARE
#error "the hardware reference needs an x87 unit"
#endif

namespace {

using heron::x87::Extended;
namespace x87 = heron::x87;

constexpr int count = 1024;

struct Data {
  Extended a[count], b[count], positive[count];  // positive: |a|, for the square root
  long double la[count], lb[count], lpositive[count];
  double d[count];
  std::int32_t i32[count];
  std::int64_t i64[count];
};

using heron::test::to_long_double;

// Ordinary operands: normal numbers of either sign with exponents within
// 2^+-40 and full random significands (the program's everyday values).
const Data& data() {
  static Data d = [] {
    Data r{};
    std::mt19937_64 rng(87);
    for (int i = 0; i < count; ++i) {
      auto value = [&] {
        return Extended::from_fields(
            rng() & 1, static_cast<std::uint16_t>(0x3FFF - 40 + rng() % 81), rng() | (1ull << 63));
      };
      r.a[i] = value();
      r.b[i] = value();
      r.positive[i] = x87::absolute(r.a[i]);
      r.la[i] = to_long_double(r.a[i]);
      r.lpositive[i] = to_long_double(r.positive[i]);
      r.lb[i] = to_long_double(r.b[i]);
      r.d[i] = static_cast<double>(r.la[i]);
      r.i32[i] = static_cast<std::int32_t>(rng());
      r.i64[i] = static_cast<std::int64_t>(rng() >> (rng() % 40));
    }
    return r;
  }();
  return d;
}

// Thread CPU time where the system has it: on a shared machine wall-clock
// time also counts the time other processes hold the core.
double now() {
#if defined(__linux__)
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
#else
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

// Runs `software` and `hardware` (each over all operands) once per
// iteration, alternating their order, and reports both and their ratio.
template <class Software, class Hardware>
void side_by_side(benchmark::State& state, Software software, Hardware hardware) {
  x87::initialise();
  double sw = 0, hw = 0;
  bool software_first = true;
  for (auto _ : state) {
    const double t0 = now();
    if (software_first)
      software();
    else
      hardware();
    const double t1 = now();
    if (software_first)
      hardware();
    else
      software();
    const double t2 = now();
    const double first = t1 - t0, second = t2 - t1;
    const double s = software_first ? first : second;
    sw += s;
    hw += software_first ? second : first;
    state.SetIterationTime(s);
    software_first = !software_first;
  }
  const double ops = static_cast<double>(state.iterations()) * count;
  state.counters["sw_ns"] = sw / ops * 1e9;
  state.counters["hw_ns"] = hw / ops * 1e9;
  state.counters["ratio"] = sw / hw;
}

Extended out_e[count];
long double out_l[count];
double out_d[count];
std::int64_t out_i[count];
int out_c[count];

#define BINARY_BENCH(name, sw_op, hw_expr)                                       \
  void name(benchmark::State& state) {                                           \
    const Data& d = data();                                                      \
    side_by_side(                                                                \
        state,                                                                   \
        [&] {                                                                    \
          for (int i = 0; i < count; ++i) out_e[i] = x87::sw_op(d.a[i], d.b[i]); \
          benchmark::DoNotOptimize(out_e);                                       \
        },                                                                       \
        [&] {                                                                    \
          for (int i = 0; i < count; ++i) {                                      \
            const long double x = d.la[i], y = d.lb[i];                          \
            out_l[i] = hw_expr;                                                  \
          }                                                                      \
          benchmark::DoNotOptimize(out_l);                                       \
        });                                                                      \
  }                                                                              \
  BENCHMARK(name)->UseManualTime();

BINARY_BENCH(Add, add, x + y)
BINARY_BENCH(Subtract, subtract, x - y)
BINARY_BENCH(Multiply, multiply, x* y)
BINARY_BENCH(Divide, divide, x / y)

// The hardware instruction itself (the library calls would add error checks).
long double hw_sqrt(long double x) {
  asm("fsqrt" : "+t"(x));
  return x;
}
long double hw_rndint(long double x) {
  asm("frndint" : "+t"(x));
  return x;
}
std::int64_t hw_fistp(long double x) {
  std::int64_t r;
  asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

#define UNARY_BENCH(name, sw_stmt, hw_stmt, out)   \
  void name(benchmark::State& state) {             \
    const Data& d = data();                        \
    side_by_side(                                  \
        state,                                     \
        [&] {                                      \
          for (int i = 0; i < count; ++i) sw_stmt; \
          benchmark::DoNotOptimize(out);           \
        },                                         \
        [&] {                                      \
          for (int i = 0; i < count; ++i) hw_stmt; \
          benchmark::DoNotOptimize(out);           \
        });                                        \
  }                                                \
  BENCHMARK(name)->UseManualTime();

UNARY_BENCH(SquareRoot, out_e[i] = x87::square_root(d.positive[i]),
            out_l[i] = hw_sqrt(d.lpositive[i]), out_e)
UNARY_BENCH(RoundToInteger, out_e[i] = x87::round_to_integer(d.a[i]), out_l[i] = hw_rndint(d.la[i]),
            out_e)
UNARY_BENCH(Negate, out_e[i] = x87::negate(d.a[i]), out_l[i] = -d.la[i], out_e)
UNARY_BENCH(LoadDouble, out_e[i] = x87::load_double(d.d[i]),
            out_l[i] = static_cast<long double>(d.d[i]), out_e)
UNARY_BENCH(LoadInt32, out_e[i] = x87::load_int32(d.i32[i]),
            out_l[i] = static_cast<long double>(d.i32[i]), out_e)
UNARY_BENCH(LoadInt64, out_e[i] = x87::load_int64(d.i64[i]),
            out_l[i] = static_cast<long double>(d.i64[i]), out_e)
UNARY_BENCH(StoreDouble, out_d[i] = x87::store_double(d.a[i]),
            out_d[i] = static_cast<double>(d.la[i]), out_d)
UNARY_BENCH(StoreInt64, out_i[i] = x87::store_int64(d.a[i]), out_i[i] = hw_fistp(d.la[i]), out_i)
UNARY_BENCH(Compare, out_c[i] = static_cast<int>(x87::compare(d.a[i], d.b[i])),
            out_c[i] = d.la[i] < d.lb[i]    ? 0
                       : d.la[i] == d.lb[i] ? 1
                                            : 2,
            out_c)

}  // namespace

BENCHMARK_MAIN();
