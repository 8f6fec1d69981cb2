// The hardware's test at first use: the formula on a few hard cases, on the
// hardware and on the software unit, must agree in every bit and flag, and
// the hardware must answer where it should and refuse where it should. An
// emulator computing x87 in doubles fails the cases whose extended
// precision shows.
#include <cstdint>
#include <cstring>

#include "x87/chain.h"
#include "x87hw/x87hw.h"

namespace heron::x87hw {
namespace {

struct Case {
  double a, b, c;
  bool answered;  // the hardware must answer (true) or refuse (false)
};

constexpr Case cases[] = {
    // Every step exact: refused (the hardware cannot tell it from the flag).
    {3, 4, 5, false},
    // p's store from the extended sum differs from a sum in doubles.
    {0x1.204a681ca3438p+6, 0x1.2f46689cbff29p+6, 0x1.e02e77b9e6e74p+5, true},
    // s differs from the same formula in doubles.
    {0x1.cadfa7ad52e53p+5, 0x1.e40d1a9d75274p+5, 0x1.7674fb6ad380dp+6, true},
    // Double rounding: the sum rounds to 64 bits at exactly half a double's
    // last place, and the store's tie goes up; rounded once to 53 bits, it
    // goes down, p - a is zero and the answer would be a refusal.
    {0x1.0000000000001p+0, 0x1.0000000000001p+0, 0x1.ffffp-53, true},
    // Sides the hardware does not take: denormal, zero, negative, large, small.
    {0x1p-1070, 1, 1, false},
    {0, 1, 1, false},
    {2, -2, 3, false},
    {0x1.8p+1023, 0x1.8p+1023, 0x1.8p+1023, false},
    {0x1p-1000, 0x1p-1000, 0x1p-1000, false},
    // No triangle: p - c negative; and p - a zero.
    {1, 1, 3, false},
    {1, 0x1p-60, 1, false},
};

template <class Unit>
void formula(Unit& unit, Variables& v) {
  auto sum = unit.add(unit.load_double(v.a), unit.load_double(v.b));
  sum = unit.add(sum, unit.load_double(v.c));
  v.p = unit.store_double(unit.divide(sum, unit.load_int32(2)));
  const auto pe = unit.load_double(v.p);
  auto t = unit.multiply(unit.subtract(pe, unit.load_double(v.a)), pe);
  t = unit.multiply(t, unit.subtract(pe, unit.load_double(v.b)));
  t = unit.multiply(t, unit.subtract(pe, unit.load_double(v.c)));
  v.s = unit.store_double(unit.square_root(t));
}

bool same_bits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Under the all-masked word, so the software steps never fault.
bool agrees(const Case& k) {
  x87::initialise();
  Variables soft{k.a, k.b, k.c, 0, 0};
  x87::Chain chain;
  formula(chain, soft);
  if (!chain.complete()) {
    x87::Steps steps;
    formula(steps, soft);
  }
  const std::uint16_t soft_status = x87::status_word();

  x87::initialise();
  Variables hard{k.a, k.b, k.c, 0, 0};
  x87::Extended root;
  const bool answered = detail::run_on_hardware(hard, root) == Answer::answered;
  if (answered != k.answered) return false;
  if (!answered) return x87::status_word() == 0;
  return same_bits(hard.p, soft.p) && same_bits(hard.s, soft.s) &&
         x87::status_word() == soft_status;
}

bool self_test() {
  const x87::Environment saved = x87::store_environment();
  bool passed = true;
  for (const Case& k : cases) passed = passed && agrees(k);
  x87::load_environment(saved);
  return passed;
}

}  // namespace

bool self_test_passed() {
  static const bool passed = self_test();
  return passed;
}

}  // namespace heron::x87hw
