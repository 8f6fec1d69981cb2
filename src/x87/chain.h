// A chain of operations on normal values, checked once at its end.
//
// Each operation of the unit tests its operands for the normal case, tests
// its result's exponent for the range and raises its flags at once. In a
// chain of operations whose operands are the results of the ones before (a
// formula), these tests cost as much as the arithmetic. A Chain does the
// same arithmetic with the same rounding, but notes instead of testing: it
// assumes every operand is normal and every result stays in the normal range
// with only inexact to raise, and records whether that held. At the end,
// complete() tells:
//  - true: every step took the normal path, so every result is the unit's
//    own, bit for bit; the only flag the steps would have raised is inexact,
//    which complete() raises now if any step was inexact. As inexact must be
//    masked for a Chain (applies()), raising it once at the end instead of
//    at each step changes nothing anyone can observe.
//  - false: some step left the normal path (a zero, denormal, infinity or NaN
//    met, a result out of range, a root of a negative number). Nothing was
//    raised and the results mean nothing: do the operations again one by one
//    on the unit, which then gives their full behaviour, faults included.
// A Chain's values are its own type, made only by its loads and operations,
// so every operand has been noted. Whatever the numbers, its steps are safe:
// every value has its integer bit set, so no division can fault and no table
// index can leave its table.
#pragma once

#include <cstdint>
#include <cstring>

#include "x87/x87.h"

namespace heron::x87 {

// A value in a chain: the fields of a normal number, unpacked, the exponent
// biased but not yet checked for the range.
using ChainValue = detail::Fields;

namespace detail {

// A Chain's rounding step (Checked's counterpart, inline_ops.h): round_pack's
// normal path, with its range test noted rather than taken.
struct Noted {
  std::uint64_t inexact = 0;  // the discarded bits of every step, or-ed
  bool left = false;          // some step left the normal path

  [[gnu::always_inline]] ChainValue operator()(bool sign, std::int32_t exponent,
                                               std::uint64_t significand, std::uint64_t extra) {
    left |= static_cast<std::uint32_t>(exponent - 1) >= max_exponent - 2;
    inexact |= extra;
    significand += rounds_up(significand, extra);
    if (significand == 0) [[unlikely]] {
      significand = integer_bit;
      ++exponent;
    }
    return {sign, exponent, significand};
  }
  // x - x: a zero leaves the normal path; 1 stands in for it.
  [[gnu::always_inline]] ChainValue cancelled() {
    left = true;
    return {false, bias, integer_bit};
  }
};

}  // namespace detail

class Chain {
 public:
  using Value = ChainValue;

  // A Chain may stand in for the unit's steps only while inexact is masked.
  static bool applies() { return detail::masked(flag_inexact); }

  [[gnu::always_inline]] Value load_double_bits(std::uint64_t bits) {
    noted_.left |= !detail::double_is_normal(bits);
    return detail::normal_double_fields(bits);
  }
  [[gnu::always_inline]] Value load_double(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return load_double_bits(bits);
  }
  [[gnu::always_inline]] Value load_int32(std::int32_t i) {
    noted_.left |= i == 0;
    const Extended e = x87::load_int32(i != 0 ? i : 1);
    return {e.sign(), static_cast<std::int32_t>(e.exponent_field()), e.significand};
  }

  [[gnu::always_inline]] Value add(Value a, Value b) {
    return detail::add_finite(noted_, a.sign, unpacked(a), b.sign, unpacked(b));
  }
  [[gnu::always_inline]] Value subtract(Value a, Value b) {
    return detail::add_finite(noted_, a.sign, unpacked(a), !b.sign, unpacked(b));
  }
  [[gnu::always_inline]] Value multiply(Value a, Value b) {
    return detail::multiply_finite(noted_, a.sign != b.sign, unpacked(a), unpacked(b));
  }
  [[gnu::always_inline]] Value divide(Value a, Value b) {
    return detail::divide_finite(noted_, a.sign != b.sign, unpacked(a), unpacked(b));
  }
  [[gnu::always_inline]] Value square_root(Value a) {
    if (a.sign && !root_of_negative_) [[unlikely]] note_root_of_negative(a);
    noted_.left |= a.sign;
    const detail::NormalRoot r = detail::square_root_normal(unpacked(a));
    noted_.inexact |= !r.exact;
    return {false, r.exponent, r.significand};
  }

  [[gnu::always_inline]] std::uint64_t store_double_bits(Value a) {
    noted_.left |= !detail::stores_as_normal_double(a.exponent);
    const std::uint64_t extra = a.significand << 53;
    noted_.inexact |= extra;
    return detail::store_normal_double(a, extra);
  }
  [[gnu::always_inline]] double store_double(Value a) {
    const std::uint64_t bits = store_double_bits(a);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // See above: true, and inexact raised if any step was inexact; or false,
  // and nothing raised.
  bool complete() const {
    if (noted_.left) return false;
    detail::raise(detail::inexact_if(noted_.inexact));
    return true;
  }
  // For a chain that did not complete: true when the first step to leave
  // the normal path was a root of a negative number (sides that make no
  // triangle). Every step before it was then on the normal path, its value
  // the unit's own, and the unit's steps up to it raise inexact at most;
  // this raises it, as complete() would have, and gives the root's operand
  // as the unit holds it. The caller takes that root and the steps after it
  // on the unit itself, which raises their flags and takes their fault at
  // their statement: the steps before the root need not run again.
  bool hand_over_at_negative_root(Extended& operand) const {
    if (!root_of_negative_ || left_before_root_) return false;
    detail::raise(detail::inexact_if(inexact_before_root_));
    operand = Extended::from_fields(true, static_cast<std::uint16_t>(root_operand_.exponent),
                                    root_operand_.significand);
    return true;
  }

  // What complete() does for a chain that stayed on the normal path, for the
  // same chain run elsewhere (the hardware unit, x87hw) that knows whether
  // any step was inexact.
  static void completed_elsewhere(bool inexact) {
    detail::raise(inexact ? flag_inexact : 0);
  }

 private:
  static detail::Unpacked unpacked(Value a) { return {a.exponent, a.significand}; }

  [[gnu::noinline]] void note_root_of_negative(Value a) {
    root_of_negative_ = true;
    left_before_root_ = noted_.left;
    inexact_before_root_ = noted_.inexact;
    root_operand_ = a;
  }

  detail::Noted noted_;
  bool root_of_negative_ = false;  // the rest is set with it
  bool left_before_root_ = false;
  std::uint64_t inexact_before_root_ = 0;
  Value root_operand_{};
};

// The same operations as a Chain's, each done on the unit at once (checked,
// its flags raised, a fault taken where it arises): for code written once for
// both.
struct Steps {
  static Extended load_double(double d) { return x87::load_double(d); }
  static Extended load_int32(std::int32_t i) { return x87::load_int32(i); }
  static Extended add(Extended a, Extended b) { return x87::add(a, b); }
  static Extended subtract(Extended a, Extended b) { return x87::subtract(a, b); }
  static Extended multiply(Extended a, Extended b) { return x87::multiply(a, b); }
  static Extended divide(Extended a, Extended b) { return x87::divide(a, b); }
  static Extended square_root(Extended a) { return x87::square_root(a); }
  static double store_double(Extended a) { return x87::store_double(a); }
};

}  // namespace heron::x87
