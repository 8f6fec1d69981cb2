// Every power-of-ten table entry re-derived from exact integer arithmetic:
// 10^k as a big integer, rounded to 64 significant bits, nearest even.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "realconv/realconv.h"
#include "unit_fixture.h"

namespace heron::realconv {
namespace {

// Little-endian 32-bit limbs; only what the derivation needs.
class BigInteger {
 public:
  explicit BigInteger(std::uint32_t v) : limbs_{v} {}
  void multiply(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t p = std::uint64_t{limb} * m + carry;
      limb = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  void add(std::uint32_t a) {
    std::uint64_t carry = a;
    for (std::size_t i = 0; i < limbs_.size() && carry != 0; ++i) {
      const std::uint64_t sum = std::uint64_t{limbs_[i]} + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  void subtract_one() {  // of a non-zero value
    std::size_t i = 0;
    while (limbs_[i] == 0) limbs_[i++] = 0xFFFFFFFF;
    --limbs_[i];
    while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
  }
  int bit_length() const {
    return static_cast<int>(limbs_.size()) * 32 - __builtin_clz(limbs_.back());
  }
  bool bit(int i) const { return (limbs_[i / 32] >> (i % 32)) & 1; }

 private:
  std::vector<std::uint32_t> limbs_;
};

BigInteger power_of_ten(int k) {
  BigInteger n(1);
  for (int i = 0; i < k; ++i) n.multiply(10);
  return n;
}

// The extended value nearest to n, ties to even.
Extended nearest_extended(const BigInteger& n) {
  const int length = n.bit_length();
  int exponent = length - 1;
  std::uint64_t significand = 0;
  const int low = length > 64 ? length - 64 : 0;
  for (int i = length - 1; i >= low; --i) significand = (significand << 1) | n.bit(i);
  if (length <= 64) {
    significand <<= 64 - length;
  } else {
    const bool round = n.bit(low - 1);
    bool sticky = false;
    for (int i = low - 2; i >= 0 && !sticky; --i) sticky = n.bit(i);
    if (round && (sticky || (significand & 1))) {
      if (++significand == 0) {
        significand = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
  }
  return Extended::from_fields(false, static_cast<std::uint16_t>(16383 + exponent), significand);
}

TEST(RealConvTables, EveryEntryIsTheNearestExtendedToItsPower) {
  for (int k = 0; k < pow10_step1_count; ++k)
    EXPECT_EQ(pow10_step1[k], nearest_extended(power_of_ten(k))) << "10^" << k;
  for (int k = 1; k <= pow10_step32_count; ++k)
    EXPECT_EQ(pow10_step32[k - 1], nearest_extended(power_of_ten(32 * k))) << "10^" << 32 * k;
  for (int k = 1; k <= pow10_step512_count; ++k)
    EXPECT_EQ(pow10_step512[k - 1], nearest_extended(power_of_ten(512 * k))) << "10^" << 512 * k;
}

// The derivation itself on integers whose rounding is known by hand.
TEST(RealConvTables, DerivationRoundsToNearestEven) {
  auto two_pow_64_plus = [](std::uint32_t low) {  // 2^64 + low
    BigInteger n(1);
    for (int i = 0; i < 64; ++i) n.multiply(2);
    n.add(low);
    return n;
  };
  const auto binade64 = [](std::uint64_t s) { return Extended::from_fields(false, 16383 + 64, s); };
  EXPECT_EQ(nearest_extended(two_pow_64_plus(1)), binade64(0x8000000000000000ull));  // tie, even below
  EXPECT_EQ(nearest_extended(two_pow_64_plus(3)), binade64(0x8000000000000002ull));  // tie, even above
  EXPECT_EQ(nearest_extended(two_pow_64_plus(2)), binade64(0x8000000000000001ull));  // exact
  BigInteger all_ones(1);  // 2^65 - 1 carries into the next binade
  for (int i = 0; i < 65; ++i) all_ones.multiply(2);
  all_ones.subtract_one();
  EXPECT_EQ(nearest_extended(all_ones), Extended::from_fields(false, 16383 + 65, 0x8000000000000000ull));
  EXPECT_EQ(nearest_extended(power_of_ten(27)),  // 90 bits, the largest exact entry
            Extended::from_fields(false, 16383 + 89, 0xCECB8F27F4200F3Aull));
}

}  // namespace
}  // namespace heron::realconv
