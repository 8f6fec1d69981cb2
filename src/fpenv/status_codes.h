// The Windows status codes of the faults a run can meet: the one list that the
// fault table, the software unit's faults and the platform handlers share.
#pragma once

#include <cstdint>

namespace heron::fpenv::status {

inline constexpr std::uint32_t access_violation = 0xC0000005;
inline constexpr std::uint32_t illegal_instruction = 0xC000001D;  // not in the table: 255
inline constexpr std::uint32_t array_bounds_exceeded = 0xC000008C;
inline constexpr std::uint32_t float_denormal_operand = 0xC000008D;
inline constexpr std::uint32_t float_divide_by_zero = 0xC000008E;
inline constexpr std::uint32_t float_inexact_result = 0xC000008F;
inline constexpr std::uint32_t float_invalid_operation = 0xC0000090;
inline constexpr std::uint32_t float_overflow = 0xC0000091;
inline constexpr std::uint32_t float_stack_check = 0xC0000092;
inline constexpr std::uint32_t float_underflow = 0xC0000093;
inline constexpr std::uint32_t integer_divide_by_zero = 0xC0000094;
inline constexpr std::uint32_t integer_overflow = 0xC0000095;
inline constexpr std::uint32_t privileged_instruction = 0xC0000096;
inline constexpr std::uint32_t stack_overflow = 0xC00000FD;
inline constexpr std::uint32_t control_c_exit = 0xC000013A;

}  // namespace heron::fpenv::status
