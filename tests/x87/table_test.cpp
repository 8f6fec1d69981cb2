// Hand-picked cases for each operation, each named by what it shows. The
// expected bits and flags are those of the hardware unit (all masked,
// 64-bit precision, rounding to nearest); where that unit exists, each
// expectation is also checked against it.
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "hardware.h"
#include "support.h"
#include "values.h"

namespace heron::x87::testing {
namespace {

// One row of a table: what it shows, the operands, the expected result and
// the six flags afterwards.
template <class Result, class... Operands>
struct Row {
  // Passed to SCOPED_TRACE in check, so every failed expectation names the row it came from.
  const char* name;
  // Unpacked by std::apply into the operation's arguments in order, so the element types must
  // match that operation's parameters.
  std::tuple<Operands...> operands;
  // Compared through shown(), so the result type needs one of the shown overloads: Extended,
  // std::uint64_t, std::int64_t or Ordering.
  Result result;
  // Compared against the whole status word after clear_exceptions, so a row must list every bit
  // the operation leaves set, and no more.
  std::uint16_t flags;
};
using Unary = Row<Extended, Extended>;
using Binary = Row<Extended, Extended, Extended>;

// One letter per flag so that rows read as unions such as `D | P` or `O | P`.
constexpr std::uint16_t I = flag_invalid, D = flag_denormal, Z = flag_zero_divide,
                        O = flag_overflow, U = flag_underflow, P = flag_inexact;

// Results as failure messages show them: bits in hex, integers and
// orderings as themselves.
std::string shown(Extended a) {
  // Renders sign and exponent, then significand: minus_one shows as BFFF:8000000000000000, as the
  // memory-image test below confirms.
  return hex(a);
}
// Used for double memory images (store_double_bits), shown as 16 hex digits so sign, exponent and
// payload bits can be read off.
std::string shown(std::uint64_t bits) {
  return hex(bits);
}
// For store_int64 results, shown in decimal so that INT64_MIN, the value every invalid row
// expects, reads as -9223372036854775808.
std::string shown(std::int64_t i) {
  return std::to_string(i);
}
std::string shown(Ordering order) {
  switch (order) {
    case Ordering::less:
      return "less";
    case Ordering::equal:
      return "equal";
    case Ordering::greater:
      return "greater";
    case Ordering::unordered:
      return "unordered";
  }
  // Reached only by a value outside the four enumerators; it also keeps every path returning a
  // string.
  return "?";
}

// The hardware side of a table: the hardware unit's operation where this
// machine has one (under its all-masked default word), else nullptr: the
// rows are then checked on the software unit alone.
#if HERON_X87_HARDWARE
#define HW(op) [](auto... v) { return hardware::op(v...); }
#else
// With nullptr, Hard deduces to std::nullptr_t, which check's `if constexpr` discards, so no
// hardware call is compiled.
#define HW(op) nullptr
#endif

// Inherits UnitTest, so each test starts from initialise() with the throwing hook: any exception
// the software unit does not mask throws Fault out of check and fails the test.
class X87Table : public UnitTest {
 protected:
  // Each row through the software operation from clear flags, and through
  // the hardware one, which must agree with the row as well.
  template <class Result, class... Operands, std::size_t N, class Soft, class Hard>
  void check(const Row<Result, Operands...> (&rows)[N], Soft soft, Hard hard) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      // Exception flags are sticky, so without clearing, flags raised by an earlier row would show
      // up in this row's status word.
      clear_exceptions();
      const Result r = std::apply(soft, row.operands);
      EXPECT_EQ(shown(r), shown(row.result));
      // Both sides go through hex16 so that a failure prints the two words in hex rather than as
      // decimals.
      EXPECT_EQ(hex16(status_word()), hex16(row.flags));
      // Hardware flags come back with its result in h.flags, not through the software status word,
      // so both are checked against the same row.
      if constexpr (!std::is_null_pointer_v<Hard>) {
        const auto h = std::apply(hard, row.operands);
        EXPECT_EQ(shown(h.value), shown(row.result)) << "hardware";
        EXPECT_EQ(hex16(h.flags), hex16(row.flags)) << "hardware";
      }
    }
  }
};

// At 64-bit precision an ulp of one is 2^-63, so one + 2^-64 is an exact tie: the even significand
// of one stays, while the odd top|1 goes up to top|2.
TEST_F(X87Table, Add) {
  const Binary rows[] = {
      {"tie rounds down to even", {one, power_of_two(-64)}, one, P},
      {"tie rounds up to even",
       {ext(false, unit, top | 1), power_of_two(-64)},
       ext(false, unit, top | 2),
       P},
      {"above half rounds up", {one, ext(false, unit - 64, top | 1)}, ext(false, unit, top | 1), P},
      {"carry out of the significand",
       {ext(false, unit, ~0ull), ext(false, unit, ~0ull)},
       ext(false, unit + 1, ~0ull),
       0},
      {"just under half an ulp below one rounds back to one",
       {one, ext(true, unit - 66, ~0ull)},
       one,
       P},
      {"a sticky bit 128 places down breaks the tie",
       {one, ext(true, unit - 65, top | 1)},
       ext(false, unit - 1, ~0ull),
       P},
      {"cancellation one exponent apart",
       {ext(false, unit, top), ext(true, unit - 1, ~0ull)},
       power_of_two(-64),
       0},
      {"x + -x is +0",
       {ext(true, unit, 0xABCDull << 48), ext(false, unit, 0xABCDull << 48)},
       positive_zero,
       0},
      {"-0 + -0 is -0", {minus_zero, minus_zero}, minus_zero, 0},
      {"-0 + +0 is +0", {minus_zero, positive_zero}, positive_zero, 0},
      {"exact denormal difference raises nothing",
       {ext(false, 1, top | 1), ext(true, 1, top)},
       smallest_denormal,
       0},
      {"denormal operand", {smallest_denormal, one}, one, D | P},
      {"masked overflow gives infinity", {largest, largest}, positive_infinity, O | P},
      {"infinity - infinity is invalid", {positive_infinity, negative_infinity}, default_nan, I},
      {"signalling NaN comes back quieted",
       {signalling_nan, one},
       ext(false, 0x7FFF, 0xC000000000000001ull),
       I},
      {"of two NaNs the larger significand",
       {quiet_nan, ext(true, 0x7FFF, 0xC000000000000002ull)},
       ext(true, 0x7FFF, 0xC000000000000002ull),
       0},
      {"unnormal operand is invalid", {unnormal, quiet_nan}, default_nan, I},
  };
  // The same function is passed for both sides; HW expands to a lambda that forwards the row's
  // operands to hardware::add.
  check(rows, add, HW(add));
}

// Under rounding to nearest an exact zero difference is +0 whatever the operands' sign; only -0 -
// +0 keeps the minus.
TEST_F(X87Table, Subtract) {
  const Binary rows[] = {
      {"x - x is +0 even for negative x", {minus_one, minus_one}, positive_zero, 0},
      {"-0 - +0 is -0", {minus_zero, positive_zero}, minus_zero, 0},
      {"borrow across the whole significand",
       {one, ext(false, unit - 64, top)},
       ext(false, unit - 1, ~0ull),
       0},
      {"infinity - infinity is invalid", {positive_infinity, positive_infinity}, default_nan, I},
      {"a NaN subtrahend keeps its sign", {one, quiet_nan}, quiet_nan, 0},
  };
  // As for add, each row is checked on the software unit and, where present, on the hardware.
  check(rows, subtract, HW(subtract));
}

// Tie example: (1 + 2^-63) × 1.5 has significand 0xC000000000000001.8, an exact half above an odd
// value, so it rounds to 0xC000000000000002.
TEST_F(X87Table, Multiply) {
  const Binary rows[] = {
      {"product tie rounds up to even",
       {ext(false, unit, top | 1), ext(false, unit, 0xC000000000000000ull)},
       ext(false, unit, 0xC000000000000002ull),
       P},
      {"exact tiny product raises nothing", {smallest_normal, half}, ext(false, 0, 1ull << 62), 0},
      {"inexact tiny product underflows", {ext(false, 1, ~0ull), half}, smallest_normal, U | P},
      {"far below the denormals gives zero",
       {smallest_normal, power_of_two(-100)},
       positive_zero,
       U | P},
      {"masked overflow gives infinity", {largest, two}, positive_infinity, O | P},
      {"zero times infinity is invalid", {minus_zero, positive_infinity}, default_nan, I},
      {"denormal times zero", {smallest_denormal, minus_zero}, minus_zero, D},
      {"pseudo-denormal accepted as a denormal", {pseudo_denormal, one}, ext(false, 1, top | 5), D},
      {"sign of a zero product", {minus_one, positive_zero}, minus_zero, 0},
  };
  // The denormal rows expect U only where the tiny result is also inexact: the exact tiny product
  // raises no flag at all.
  check(rows, multiply, HW(multiply));
}

// 1/3 lies in [1/4, 1/2), hence exponent unit - 2. Its significand 0xAAAA...AA has remainder 2/3
// of an ulp, so it rounds up to ...AB.
TEST_F(X87Table, Divide) {
  const Binary rows[] = {
      {"one third rounds up", {one, three}, ext(false, unit - 2, 0xAAAAAAAAAAAAAAABull), P},
      {"finite / -0 divides by zero", {one, minus_zero}, negative_infinity, Z},
      {"denormal / 0 divides by zero only",
       {smallest_denormal, positive_zero},
       positive_infinity,
       Z},
      {"0 / 0 is invalid", {positive_zero, positive_zero}, default_nan, I},
      {"infinity / infinity is invalid", {positive_infinity, negative_infinity}, default_nan, I},
      {"infinity / 0 is infinity, no exception",
       {positive_infinity, positive_zero},
       positive_infinity,
       0},
      {"denormal tie rounds to even",
       {ext(false, 2, 0xC000000000000000ull), power_of_two(64)},
       ext(false, 0, 2),
       U | P},
      {"masked overflow gives infinity", {largest, half}, positive_infinity, O | P},
  };
  // Denormal tie: 1.5 × 2^(2-16383) / 2^64 is 1.5 times the smallest denormal 2^-16445, so it
  // rounds to the even count 2.
  check(rows, divide, HW(divide));
}

// Denormal row: 2^61 × 2^-16445 = 2^-16384, whose root 2^-8192 is a normal at unit - 8192 with D
// raised.
TEST_F(X87Table, SquareRoot) {
  const Unary rows[] = {
      {"root of two rounded", {two}, ext(false, unit, 0xB504F333F9DE6484ull), P},
      {"perfect square is exact", {ext(false, unit + 3, 0x9000000000000000ull)}, three, 0},
      {"root of -0 is -0", {minus_zero}, minus_zero, 0},
      {"root of a negative number is invalid", {minus_one}, default_nan, I},
      {"root of a negative denormal is invalid only", {ext(true, 0, 5)}, default_nan, I},
      {"root of infinity", {positive_infinity}, positive_infinity, 0},
      {"denormal operand", {ext(false, 0, 1ull << 61)}, ext(false, unit - 8192, top), D},
      {"largest value", {largest}, ext(false, unit + 8191, ~0ull), P},
  };
  // Unary rows hold one-element tuples, so std::apply calls square_root with a single Extended.
  check(rows, square_root, HW(square_root));
}

// 2.5 is significand 0xA000... at unit + 1 (1.25 × 2); its fraction is exactly half, so it rounds
// to the even 2.
TEST_F(X87Table, RoundToInteger) {
  const Unary rows[] = {
      {"2.5 ties to 2", {ext(false, unit + 1, 0xA000000000000000ull)}, two, P},
      {"3.5 ties to 4", {ext(false, unit + 1, 0xE000000000000000ull)}, power_of_two(2), P},
      {"-0.5 ties to -0", {ext(true, unit - 1, top)}, minus_zero, P},
      {"just above 0.5 rounds to 1", {ext(false, unit - 1, top | 1)}, one, P},
      {"2^62 + 0.5 ties to even", {ext(false, unit + 62, top | 1)}, ext(false, unit + 62, top), P},
      {"2^63 and above are integers",
       {ext(false, unit + 63, ~0ull)},
       ext(false, unit + 63, ~0ull),
       0},
      {"denormal rounds to zero", {ext(true, 0, 7)}, minus_zero, D | P},
      {"infinity stays", {negative_infinity}, negative_infinity, 0},
      {"signalling NaN", {signalling_nan}, ext(false, 0x7FFF, 0xC000000000000001ull), I},
  };
  // From 2^63 on, the significand has no fraction bits left, so the value is returned unchanged
  // with no flags.
  check(rows, round_to_integer, HW(round_to_integer));
}

// Negate and absolute only change the sign bit: neither signalling NaNs nor unnormals raise
// anything.
TEST_F(X87Table, NegateAndAbsolute) {
  const Unary negated[] = {
      {"NaN sign flips silently", {signalling_nan}, ext(true, 0x7FFF, 0x8000000000000001ull), 0},
      {"unnormal sign flips silently", {unnormal}, ext(true, unit, 0x4000000000000000ull), 0},
      {"zero", {positive_zero}, minus_zero, 0},
  };
  check(negated, negate, HW(negate));
  // A separate table because each check call is bound to one operation.
  const Unary absolutes[] = {
      {"NaN sign clears silently", {ext(true, 0x7FFF, 0x8000000000000001ull)}, signalling_nan, 0},
      {"denormal raises nothing", {ext(true, 0, 1)}, smallest_denormal, 0},
  };
  check(absolutes, absolute, HW(absolute));
}

TEST_F(X87Table, Compare) {
  // The result is an Ordering, shown by name; operands still go through std::apply as for
  // arithmetic.
  const Row<Ordering, Extended, Extended> rows[] = {
      {"+0 equals -0", {positive_zero, minus_zero}, Ordering::equal, 0},
      {"negatives reverse", {minus_one, ext(true, unit + 1, top)}, Ordering::greater, 0},
      {"infinity above the largest", {positive_infinity, largest}, Ordering::greater, 0},
      {"quiet NaN is unordered silently", {quiet_nan, one}, Ordering::unordered, 0},
      {"signalling NaN is invalid", {one, signalling_nan}, Ordering::unordered, I},
      {"unnormal is invalid", {unnormal, one}, Ordering::unordered, I},
      {"denormal above zero", {smallest_denormal, minus_zero}, Ordering::greater, D},
      {"pseudo-denormal equals its normal twin",
       {pseudo_denormal, ext(false, 1, top | 5)},
       Ordering::equal,
       D},
  };
  check(rows, compare, HW(compare));
}

// The smallest denormal double, 2^-1074, is a normal extended value (unit - 1074), so it loads
// exactly but still raises D.
TEST_F(X87Table, LoadDouble) {
  // Operands by their memory image: on 32-bit x86 a `double` argument goes
  // through the x87 registers and a signalling NaN would arrive quieted.
  const Row<Extended, std::uint64_t> rows[] = {
      {"one", {0x3FF0000000000000ull}, one, 0},
      {"negative zero", {0x8000000000000000ull}, minus_zero, 0},
      {"smallest denormal double, exact",
       {0x0000000000000001ull},
       ext(false, unit - 1074, top),
       D},
      {"largest double",
       {0x7FEFFFFFFFFFFFFFull},
       ext(false, unit + 1023, 0xFFFFFFFFFFFFF800ull),
       0},
      {"signalling NaN loads quieted",
       {0x7FF0000000000001ull},
       ext(false, 0x7FFF, 0xC000000000000800ull),
       I},
      {"quiet NaN keeps its payload",
       {0xFFF8000000000003ull},
       ext(true, 0x7FFF, 0xC000000000001800ull),
       0},
      {"infinity", {0xFFF0000000000000ull}, negative_infinity, 0},
  };
  // Operands and results are bit patterns on both sides, so a signalling NaN reaches the load
  // unquieted.
  check(rows, load_double_bits, HW(load_double_bits));
}

// INT64_MAX = 2^63 - 1 needs 63 bits: exponent unit + 62, significand all ones shifted left once.
TEST_F(X87Table, LoadIntegers) {
  const Row<Extended, std::int32_t> int32s[] = {
      {"zero", {0}, positive_zero, 0},
      {"minus one", {-1}, minus_one, 0},
      {"most negative", {INT32_MIN}, ext(true, unit + 31, top), 0},
  };
  check(int32s, load_int32, HW(load_int32));
  const Row<Extended, std::int64_t> int64s[] = {
      {"most negative", {INT64_MIN}, ext(true, unit + 63, top), 0},
      {"most positive, exactly", {INT64_MAX}, ext(false, unit + 62, ~0ull << 1), 0},
  };
  check(int64s, load_int64, HW(load_int64));
}

// A double keeps 53 of the 64 significand bits; in top | 2^10 the dropped 11 bits are exactly half
// an ulp, so the result ties to the even 1.0.
TEST_F(X87Table, StoreDouble) {
  const Row<std::uint64_t, Extended> rows[] = {
      {"tie rounds to even", {ext(false, unit, top | (1ull << 10))}, 0x3FF0000000000000ull, P},
      {"largest double exactly",
       {ext(false, unit + 1023, 0xFFFFFFFFFFFFF800ull)},
       0x7FEFFFFFFFFFFFFFull,
       0},
      {"half an ulp above the largest overflows",
       {ext(false, unit + 1023, 0xFFFFFFFFFFFFFC00ull)},
       0x7FF0000000000000ull,
       O | P},
      {"beyond the double range overflows",
       {ext(true, unit + 1329, top)},
       0xFFF0000000000000ull,
       O | P},
      {"smallest denormal exactly", {ext(false, unit - 1074, top)}, 0x0000000000000001ull, 0},
      {"half the smallest denormal ties to zero", {ext(false, unit - 1075, top)}, 0, U | P},
      {"just above half rounds up",
       {ext(false, unit - 1075, top | 1)},
       0x0000000000000001ull,
       U | P},
      {"rounds up to the smallest normal: not tiny",
       {ext(false, unit - 1023, ~0ull << 10)},
       0x0010000000000000ull,
       P},
      {"tiny at 53 bits, then rounds to the smallest normal",
       {ext(false, unit - 1023, ~0ull << 11)},
       0x0010000000000000ull,
       U | P},
      {"denormal source: underflow, no denormal operand", {smallest_denormal}, 0, U | P},
      {"signalling NaN stored quieted",
       {ext(true, 0x7FFF, 0x8000000000000800ull)},
       0xFFF8000000000001ull,
       I},
      {"unnormal stores the default NaN", {unnormal}, 0xFFF8000000000000ull, I},
      {"negative zero", {minus_zero}, 0x8000000000000000ull, 0},
  };
  // The software side returns the memory image; the hardware side, store_double, has its value
  // compared through shown with the same uint64 row.
  check(rows, store_double_bits, HW(store_double));
}

TEST_F(X87Table, StoreInt64) {
  // Rounding-up row: significand ~0 at unit + 62 is 2^63 - 0.5, a tie between odd 2^63 - 1 and
  // even 2^63; the even one does not fit.
  const Row<std::int64_t, Extended> rows[] = {
      {"2.5 ties to 2", {ext(false, unit + 1, 0xA000000000000000ull)}, 2, P},
      {"-2.5 ties to -2", {ext(true, unit + 1, 0xA000000000000000ull)}, -2, P},
      {"10^18 - 1 exactly", {load_int64(999999999999999999)}, 999999999999999999, 0},
      {"-2^63 fits", {ext(true, unit + 63, top)}, INT64_MIN, 0},
      {"2^63 does not fit", {ext(false, unit + 63, top)}, INT64_MIN, I},
      {"rounding up to 2^63 does not fit", {ext(false, unit + 62, ~0ull)}, INT64_MIN, I},
      {"NaN is invalid", {quiet_nan}, INT64_MIN, I},
      {"infinity is invalid", {negative_infinity}, INT64_MIN, I},
      {"denormal rounds to 0 without a denormal operand", {smallest_denormal}, 0, P},
      {"0.5 ties to 0", {half}, 0, P},
  };
  check(rows, store_int64, HW(store_int64));
}

// Bytes 0 to 7 hold the significand low byte first; bytes 8 and 9 hold sign and exponent, here
// 0xBFFF, a set sign with exponent unit.
TEST(X87Extended, MemoryImageIsLittleEndian) {
  const std::uint8_t image[10] = {0x01, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF};
  const Extended a = Extended::from_bytes(image);
  EXPECT_EQ(hex(a), hex(ext(true, unit, top | 1)));
  EXPECT_TRUE(a.sign());
  EXPECT_EQ(a.exponent_field(), unit);
  // The upper 32 bits of significand top | 1 are 0x80000000.
  EXPECT_EQ(a.significand_high(), 0x80000000u);
  std::uint8_t back[10];
  a.to_bytes(back);
  // The round trip must restore all ten bytes exactly.
  EXPECT_EQ(0, std::memcmp(back, image, 10));
}

}  // namespace
}  // namespace heron::x87::testing
