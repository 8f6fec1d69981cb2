#include "fpenv/fpenv.h"
#include "fpenv/status_codes.h"
#include "x87/x87.h"

namespace heron::fpenv {
namespace {

struct FaultRow {
  std::uint32_t code;
  std::uint8_t error;
};

// The faults a run can meet and their run-time errors.
constexpr FaultRow fault_rows[] = {
    {status::integer_divide_by_zero, 200},
    {status::float_divide_by_zero, 200},
    {status::array_bounds_exceeded, 201},
    {status::stack_overflow, 202},
    {status::float_overflow, 205},
    {status::float_underflow, 206},
    {status::float_denormal_operand, 206},
    {status::float_invalid_operation, 207},
    {status::float_stack_check, 207},
    {status::float_inexact_result, 207},
    {status::integer_overflow, 215},
    {status::access_violation, 216},
    {status::control_c_exit, 217},
    {status::privileged_instruction, 218},
};

}  // namespace

std::uint8_t fault_to_error(std::uint32_t fault_code) {
  for (const FaultRow& row : fault_rows) {
    if (row.code == fault_code) return row.error;
  }
  return 255;
}

// Flags come together only as an overflow or underflow with its inexact
// result, where the overflow or underflow is reported; the rest follows the
// hardware's priority among the exceptions found before computing (invalid,
// zero divide, denormal).
std::uint32_t unit_fault_code(std::uint16_t unmasked_flags) {
  if (unmasked_flags & x87::flag_invalid) return status::float_invalid_operation;
  if (unmasked_flags & x87::flag_zero_divide) return status::float_divide_by_zero;
  if (unmasked_flags & x87::flag_denormal) return status::float_denormal_operand;
  if (unmasked_flags & x87::flag_overflow) return status::float_overflow;
  if (unmasked_flags & x87::flag_underflow) return status::float_underflow;
  return status::float_inexact_result;
}

}  // namespace heron::fpenv
