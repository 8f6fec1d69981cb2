// The software unit gives the same bits and flags on every host: a digest of
// its results over fixed pseudo-random operands (operands.h, whose generator
// is fully defined by its own code), recorded on x86-64, where the differential test proves
// each result against the hardware unit. A change of the operand generator
// changes the digest too; rerun the differential test before recording a new
// one.
#include "operands.h"
#include "support.h"

namespace heron::x87::testing {
namespace {

class Digest {
 public:
  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      value_ ^= (v >> (8 * i)) & 0xFF;
      value_ *= 0x100000001B3ull;  // FNV-1a
    }
  }
  void add(Extended a) {
    add(a.significand);
    add(std::uint64_t{a.sign_exponent});
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ull;
};

class X87Digest : public UnitTest {};

TEST_F(X87Digest, SameResultsOnEveryHost) {
  Operands r(2024);
  Digest d;
  // Every result goes in with the status word it left.
  auto with_flags = [&](auto result) {
    d.add(result);
    d.add(std::uint64_t{status_word()});
    clear_exceptions();
  };
  for (int i = 0; i < 20000; ++i) {
    auto [a, b] = r.add_pair();
    with_flags(add(a, b));
    with_flags(subtract(a, b));
    std::tie(a, b) = r.multiply_pair();
    with_flags(multiply(a, b));
    std::tie(a, b) = r.divide_pair();
    with_flags(divide(a, b));
    with_flags(square_root(r.square_root_operand()));
    const Extended integral = r.integer_rounding_operand();
    with_flags(round_to_integer(integral));
    with_flags(static_cast<std::uint64_t>(store_int64(integral)));
    // Doubles by their memory image (the `_bits` forms): on 32-bit x86 a
    // double passed by value goes through the x87 registers, which would
    // quieten a signalling NaN before it reached the software unit.
    with_flags(store_double_bits(r.double_store_operand()));
    std::tie(a, b) = r.compare_pair();
    with_flags(static_cast<std::uint64_t>(compare(a, b)));
    with_flags(load_double_bits(r.double_bits()));
    with_flags(load_int64(r.int64()));
    with_flags(negate(r.any()));
  }
  EXPECT_EQ(hex(d.value()), "867C41635F0985FD");
}

}  // namespace
}  // namespace heron::x87::testing
