// The whole program against a model of it on the hardware x87 unit: random
// triangles (valid, degenerate, impossible, huge, tiny, some tokens not
// numbers) are run through heron, and the model predicts every byte of
// output.txt, the report and the status from the hardware's results and flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "hardware_reference.h"
#include "heron_process.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(HERON_NO_HARDWARE_X87)

namespace heron_test {
namespace {

using heron::x87::Extended;
using Real = long double;

Real to_real(Extended e) {
  Real r = 0;
  std::memcpy(&r, &e.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&r) + 8, &e.sign_exponent, 2);
  return r;
}
Extended from_real(Real r) {
  Extended e;
  std::memcpy(&e.significand, &r, 8);
  std::memcpy(&e.sign_exponent, reinterpret_cast<const char*>(&r) + 8, 2);
  return e;
}

void masked_control() {
  const std::uint16_t word = 0x037F;  // all masked: the model reads the flags instead
  asm volatile("fldcw %0" : : "m"(word));
}
void clear_flags() { asm volatile("fnclex"); }
std::uint16_t flags() {
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=m"(status));
  return status & 0x3F;
}
constexpr std::uint16_t invalid = 0x01, overflow = 0x08;

// Stores to double through the unit's 64-bit store, reporting overflow.
double store(Real x, bool* overflowed) {
  volatile double d;
  clear_flags();
  asm volatile("fstpl %0" : "=m"(d) : "t"(x) : "st");
  *overflowed = (flags() & overflow) != 0;
  return d;
}
Real sqrt_hw(Real x) {
  asm("fsqrt" : "+t"(x));
  return x;
}

struct Expected {
  std::string line;
  std::string report;
  int status = 0;
};

std::string report(int number, const char* address) {
  std::string digits = std::to_string(number);
  return "Runtime error " + std::string(3 - digits.size(), ' ') + digits + " at " + address + "\r\n";
}

// The main sequence on the hardware: the same operations in the same order,
// with the faults the run's control word would raise read from the flags.
Expected model(const std::string tokens[3]) {
  masked_control();
  double side[3];
  bool rejected = false;
  for (int i = 0; i < 3; ++i) {
    clear_flags();
    const auto parsed = heron::realconv::reference::parse_decimal(tokens[i].c_str());
    masked_control();
    if (flags() & overflow) return {"", report(205, "0040103C"), 205};
    rejected |= parsed.code != 0;
    bool overflowed = false;
    side[i] = store(to_real(parsed.value), &overflowed);
    if (overflowed) return {"", report(205, "0040103C"), 205};
  }
  if (rejected) return {"", report(106, "00401057"), 106};

  clear_flags();
  volatile Real sum = static_cast<Real>(side[0]) + static_cast<Real>(side[1]);
  sum = sum + static_cast<Real>(side[2]);
  const Real half = sum / 2.0L;
  if (flags() & invalid) return {"", report(207, "00401079"), 207};
  bool overflowed = false;
  const double p = store(half, &overflowed);
  if (overflowed) return {"", report(205, "00401079"), 205};

  clear_flags();
  const Real pe = p;
  volatile Real t = (pe - static_cast<Real>(side[0])) * pe;
  t = t * (pe - static_cast<Real>(side[1]));
  t = t * (pe - static_cast<Real>(side[2]));
  const Real root = sqrt_hw(t);
  if (flags() & invalid) return {"", report(207, "004010A5"), 207};
  const double s = store(root, &overflowed);
  if (overflowed) return {"", report(205, "004010A5"), 205};
  const std::string text =
      heron::realconv::reference::render_real(from_real(static_cast<Real>(s)), 2, 2);
  return {"s=" + text + "\r\n", "", 0};
}

// A decimal token: digits, maybe a point and more digits, maybe an exponent.
std::string random_number(std::mt19937_64& rng) {
  std::string text;
  if (rng() % 8 == 0) text += '-';
  const int whole = static_cast<int>(rng() % 12);
  for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + rng() % 10);
  if (whole == 0 || rng() % 2) {
    text += '.';
    const int fraction = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + rng() % 10);
  }
  if (rng() % 3 == 0) {
    const int exponent = static_cast<int>(rng() % 700) - 350;
    text += "e" + std::to_string(exponent);
  }
  if (rng() % 40 == 0) text += 'x';  // now not a number
  return text;
}

// Sides of a real triangle more often than chance gives: the third between
// the difference and the sum of the first two.
void random_triangle(std::mt19937_64& rng, std::string tokens[3]) {
  if (rng() % 3 == 0) {
    for (int i = 0; i < 3; ++i) tokens[i] = random_number(rng);
    return;
  }
  const int magnitude = static_cast<int>(rng() % 80) - 20;
  std::uniform_real_distribution<double> unit(0.05, 1.0);
  const double a = unit(rng), b = unit(rng);
  const double lo = a > b ? a - b : b - a;
  const double c = lo + (a + b - lo) * unit(rng);
  const double sides[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    char buffer[64];
    const int digits = 1 + static_cast<int>(rng() % 17);
    std::snprintf(buffer, sizeof buffer, "%.*fe%d", digits, sides[i], magnitude);
    tokens[i] = buffer;
  }
}

TEST(E2EDifferential, RandomTrianglesMatchTheHardwareModel) {
  const char* requested = std::getenv("HERON_E2E_CASES");
  const int cases = requested != nullptr ? std::atoi(requested) : 300;
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < cases; ++i) {
    std::string tokens[3];
    random_triangle(rng, tokens);
    const Expected expected = model(tokens);
    ScratchDir dir;
    dir.write("input.txt", tokens[0] + " " + tokens[1] + "\r\n" + tokens[2] + "\r\n");
    const RunOutcome outcome = run_heron(dir);
    const std::string input = tokens[0] + " " + tokens[1] + " " + tokens[2];
    ASSERT_EQ(outcome.exit_status, expected.status) << input;
    ASSERT_EQ(outcome.standard_output, expected.report) << input;
    if (expected.status == 0) {
      ASSERT_EQ(outcome.output_file, expected.line) << input;
    }
  }
}

}  // namespace
}  // namespace heron_test

#else

TEST(E2EDifferential, RandomTrianglesMatchTheHardwareModel) {
  GTEST_SKIP() << "the model needs the hardware x87 unit";
}

#endif
