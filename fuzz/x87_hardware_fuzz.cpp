// The software x87 unit against this machine's hardware unit, on arbitrary
// operand bits (unsupported encodings, NaN payloads, denormals included).
//
// Input: byte 0 picks the operation; byte 1, when its top bit is set, which
// of the six exceptions are unmasked (bits 0-5), else all stay masked; then
// the operands' bytes (10 each; a load takes 4 or 8 of them).
//
// Both units run under the same control word (the hardware reference reads
// its status word without letting an unmasked exception trap). Properties:
// when the hardware raised no unmasked exception, the software gives the
// same bits and the same six flags and does not fault; otherwise it faults,
// with the status code of one of the unmasked exceptions the hardware
// raised.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "hardware.h"

#ifndef HERON_X87_HARDWARE
#error "the x87 fuzz target needs an x86 machine"
#endif

namespace {

namespace x87 = heron::x87;
namespace hw = heron::x87::hardware;
using x87::Extended;

Extended extended_at(const std::uint8_t* bytes) {
  std::uint8_t image[10];
  std::memcpy(image, bytes, 10);
  return Extended::from_bytes(image);
}

// One operation's outcome in a form both units give.
struct Outcome {
  std::uint64_t low = 0;   // significand, double bits, integer or ordering
  std::uint16_t high = 0;  // sign and exponent of an extended result
  std::uint16_t flags = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome of(hw::Result r) { return {r.value.significand, r.value.sign_exponent, r.flags}; }
Outcome of(Extended e) { return {e.significand, e.sign_exponent, 0}; }

enum Operation : std::uint8_t {
  op_add, op_subtract, op_multiply, op_divide, op_square_root, op_round_to_integer,
  op_negate, op_absolute, op_load_double, op_load_int32, op_load_int64, op_store_double,
  op_store_int64, op_compare, operation_count
};

const char* const operation_names[] = {
    "add", "subtract", "multiply", "divide", "square_root", "round_to_integer", "negate",
    "absolute", "load_double", "load_int32", "load_int64", "store_double", "store_int64",
    "compare"};

Outcome hardware(Operation op, Extended a, Extended b, const std::uint8_t* raw,
                 std::uint16_t control) {
  switch (op) {
    case op_add: return of(hw::add(a, b, control));
    case op_subtract: return of(hw::subtract(a, b, control));
    case op_multiply: return of(hw::multiply(a, b, control));
    case op_divide: return of(hw::divide(a, b, control));
    case op_square_root: return of(hw::square_root(a, control));
    case op_round_to_integer: return of(hw::round_to_integer(a, control));
    case op_negate: return of(hw::negate(a, control));
    case op_absolute: return of(hw::absolute(a, control));
    case op_load_double: {
      double d;
      std::memcpy(&d, raw, 8);
      return of(hw::load_double(d, control));
    }
    case op_load_int32: {
      std::int32_t i;
      std::memcpy(&i, raw, 4);
      return of(hw::load_int32(i, control));
    }
    case op_load_int64: {
      std::int64_t i;
      std::memcpy(&i, raw, 8);
      return of(hw::load_int64(i, control));
    }
    case op_store_double: {
      const auto r = hw::store_double(a, control);
      return {r.value, 0, r.flags};
    }
    case op_store_int64: {
      const auto r = hw::store_int64(a, control);
      return {static_cast<std::uint64_t>(r.value), 0, r.flags};
    }
    case op_compare: {
      const auto r = hw::compare(a, b, control);
      return {static_cast<std::uint64_t>(r.value), 0, r.flags};
    }
    default: return {};
  }
}

// Throws heron_fuzz::UnitFault when the software unit faults.
Outcome software(Operation op, Extended a, Extended b, const std::uint8_t* raw) {
  Outcome o;
  switch (op) {
    case op_add: o = of(x87::add(a, b)); break;
    case op_subtract: o = of(x87::subtract(a, b)); break;
    case op_multiply: o = of(x87::multiply(a, b)); break;
    case op_divide: o = of(x87::divide(a, b)); break;
    case op_square_root: o = of(x87::square_root(a)); break;
    case op_round_to_integer: o = of(x87::round_to_integer(a)); break;
    case op_negate: o = of(x87::negate(a)); break;
    case op_absolute: o = of(x87::absolute(a)); break;
    case op_load_double: {
      double d;
      std::memcpy(&d, raw, 8);
      o = of(x87::load_double(d));
      break;
    }
    case op_load_int32: {
      std::int32_t i;
      std::memcpy(&i, raw, 4);
      o = of(x87::load_int32(i));
      break;
    }
    case op_load_int64: {
      std::int64_t i;
      std::memcpy(&i, raw, 8);
      o = of(x87::load_int64(i));
      break;
    }
    case op_store_double: {
      const double d = x87::store_double(a);
      std::memcpy(&o.low, &d, 8);
      break;
    }
    case op_store_int64: o.low = static_cast<std::uint64_t>(x87::store_int64(a)); break;
    case op_compare: o.low = static_cast<std::uint64_t>(x87::compare(a, b)); break;
    default: break;
  }
  o.flags = x87::status_word() & x87::all_flags;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t input[22] = {};
  std::memcpy(input, data, size < sizeof input ? size : sizeof input);
  const auto op = static_cast<Operation>(input[0] % operation_count);
  const std::uint16_t unmasked = (input[1] & 0x80) != 0 ? input[1] & x87::all_flags : 0;
  const Extended a = extended_at(input + 2);
  const Extended b = extended_at(input + 12);

  const std::uint16_t control = static_cast<std::uint16_t>(hw::masked_control & ~unmasked);
  const Outcome expected = hardware(op, a, b, input + 2, control);
  heron_fuzz::set_up_unit(control);
  const std::uint16_t must_fault = expected.flags & unmasked;
  Outcome got{};
  std::uint16_t fault = 0;
  try {
    got = software(op, a, b, input + 2);
  } catch (const heron_fuzz::UnitFault& f) {
    fault = f.flags;
  }
  const bool agree = must_fault != 0 ? (fault & must_fault) != 0 : fault == 0 && got == expected;
  if (!agree) {
    std::fprintf(stderr, "%s, control 0x%04X\n", operation_names[op], control);
    heron_fuzz::print_extended("a", a);
    heron_fuzz::print_extended("b", b);
    std::fprintf(stderr, "  hardware %04X:%016llX flags %02X\n", expected.high,
                 static_cast<unsigned long long>(expected.low), expected.flags);
    if (fault != 0) {
      std::fprintf(stderr, "  software faulted with flags %02X\n", static_cast<unsigned>(fault));
    } else {
      std::fprintf(stderr, "  software %04X:%016llX flags %02X\n", got.high,
                   static_cast<unsigned long long>(got.low), got.flags);
    }
    FUZZ_REQUIRE(!"software and hardware units agree");
  }
  return 0;
}
