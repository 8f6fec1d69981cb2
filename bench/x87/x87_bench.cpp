// Each software operation timed side by side with the same operation of the
// hardware x87 unit (`long double` on x86 with GCC/Clang), in one benchmark,
// over the same 1024 random operands, thread CPU time, in two forms:
// - memory to memory (mem): each result from operands in memory to memory,
//   all independent; the hardware side is fldt, fldt, op, fstpt, so its time
//   is mostly the 80-bit load and store, and the software side runs as many
//   operations at once as the core allows;
// - a dependent chain (chain; binary operations only): x = x op b[i], each
//   result the next operand, kept in registers on both sides (st(0) for the
//   hardware), so the time is the operation's latency.
// Reported: sw_ns and hw_ns for each form (nanoseconds per operation) and
// ratio = software time / hardware time for each. The benchmark's own time is
// the software memory-to-memory time.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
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
  Extended factor[count];                        // in [1, 2), either sign
  Extended pow10[count];                         // 10^1 to 10^27, exact
  long double la[count], lb[count], lpositive[count], lfactor[count], lpow10[count];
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
      r.factor[i] = Extended::from_fields(rng() & 1, 0x3FFF, rng() | (1ull << 63));
      r.lfactor[i] = to_long_double(r.factor[i]);
      const int k = 1 + static_cast<int>(rng() % 27);
      std::uint64_t p = 1;
      for (int j = 0; j < k; ++j) p *= 5;
      const int zeros = std::countl_zero(p);
      r.pow10[i] = Extended::from_fields(false, static_cast<std::uint16_t>(0x3FFF + 63 - zeros + k),
                                         p << zeros);
      r.lpow10[i] = to_long_double(r.pow10[i]);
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

// Runs each of the given workloads (each over all operands) once per
// iteration, rotating their order, and sums their times.
template <std::size_t n>
struct Timings {
  double total[n] = {};
};

template <class... Work>
Timings<sizeof...(Work)> time_rotating(benchmark::State& state, Work... work) {
  constexpr std::size_t n = sizeof...(Work);
  Timings<n> t;
  const std::function<void()> runs[n] = {work...};
  std::size_t first = 0;
  for (auto _ : state) {
    double own = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t w = (first + k) % n;
      const double t0 = now();
      runs[w]();
      const double spent = now() - t0;
      t.total[w] += spent;
      if (w == 0) own = spent;
    }
    state.SetIterationTime(own);
    first = (first + 1) % n;
  }
  return t;
}

// Memory to memory only.
template <class Software, class Hardware>
void side_by_side(benchmark::State& state, Software software, Hardware hardware) {
  x87::initialise();
  const auto t = time_rotating(state, software, hardware);
  const double ops = static_cast<double>(state.iterations()) * count;
  state.counters["mem_sw_ns"] = t.total[0] / ops * 1e9;
  state.counters["mem_hw_ns"] = t.total[1] / ops * 1e9;
  state.counters["mem_ratio"] = t.total[0] / t.total[1];
}

// Memory to memory and the dependent chain.
template <class SoftwareMem, class HardwareMem, class SoftwareChain, class HardwareChain>
void both_forms(benchmark::State& state, SoftwareMem sw_mem, HardwareMem hw_mem,
                SoftwareChain sw_chain, HardwareChain hw_chain) {
  x87::initialise();
  const auto t = time_rotating(state, sw_mem, hw_mem, sw_chain, hw_chain);
  const double ops = static_cast<double>(state.iterations()) * count;
  state.counters["mem_sw_ns"] = t.total[0] / ops * 1e9;
  state.counters["mem_hw_ns"] = t.total[1] / ops * 1e9;
  state.counters["mem_ratio"] = t.total[0] / t.total[1];
  state.counters["chain_sw_ns"] = t.total[2] / ops * 1e9;
  state.counters["chain_hw_ns"] = t.total[3] / ops * 1e9;
  state.counters["chain_ratio"] = t.total[2] / t.total[3];
}

Extended out_e[count];
long double out_l[count];
double out_d[count];
std::int64_t out_i[count];
int out_c[count];

// The chain's operand: b[i] for the sum and difference, whose magnitude stays
// that of the largest operand; a factor in [1, 2) of either sign for the
// product and quotient, which then stay within 2^+-1024 over the 1024 steps.
#define BINARY_BENCH(name, sw_op, hw_expr, chain_operand)                        \
  void name(benchmark::State& state) {                                           \
    const Data& d = data();                                                      \
    both_forms(                                                                  \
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
        },                                                                       \
        [&] {                                                                    \
          Extended x = d.a[0];                                                   \
          for (int i = 0; i < count; ++i) x = x87::sw_op(x, d.chain_operand[i]); \
          benchmark::DoNotOptimize(x);                                           \
        },                                                                       \
        [&] {                                                                    \
          long double x = d.la[0];                                               \
          for (int i = 0; i < count; ++i) {                                      \
            const long double y = d.l##chain_operand[i];                         \
            x = hw_expr;                                                         \
          }                                                                      \
          benchmark::DoNotOptimize(x);                                           \
        });                                                                      \
  }                                                                              \
  BENCHMARK(name)->UseManualTime();

BINARY_BENCH(Add, add, x + y, b)
BINARY_BENCH(Subtract, subtract, x - y, b)
BINARY_BENCH(Multiply, multiply, x* y, factor)
BINARY_BENCH(Divide, divide, x / y, factor)

// Division by powers of ten (the decimal conversions' divisor). The chain
// starts again from 2^16000 every 256 steps, before its quotient leaves the
// normal range (each step divides by 10^14 on average).
void DivideByPowerOfTen(benchmark::State& state) {
  const Data& d = data();
  const Extended start = Extended::from_fields(false, 0x3FFF + 16000, 1ull << 63);
  const long double lstart = to_long_double(start);
  both_forms(
      state,
      [&] {
        for (int i = 0; i < count; ++i) out_e[i] = x87::divide(d.a[i], d.pow10[i]);
        benchmark::DoNotOptimize(out_e);
      },
      [&] {
        for (int i = 0; i < count; ++i) {
          const long double x = d.la[i], y = d.lpow10[i];
          out_l[i] = x / y;
        }
        benchmark::DoNotOptimize(out_l);
      },
      [&] {
        Extended x = start;
        for (int i = 0; i < count; ++i) {
          if (i % 256 == 0) x = start;
          x = x87::divide(x, d.pow10[i]);
        }
        benchmark::DoNotOptimize(x);
      },
      [&] {
        long double x = lstart;
        for (int i = 0; i < count; ++i) {
          if (i % 256 == 0) x = lstart;
          x = x / d.lpow10[i];
        }
        benchmark::DoNotOptimize(x);
      });
}
BENCHMARK(DivideByPowerOfTen)->UseManualTime();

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
