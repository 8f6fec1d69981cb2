#include <cstring>

#include "run/run.h"

namespace heron::run {

void compose_report(std::int32_t number, std::uint32_t address, char (&line)[report_length]) {
  std::memcpy(line, "Runtime error     at 00000000", report_length);
  // Digits leftwards from column 16 until the value is used up; 0 shows "0".
  // The number is 0-255 here; the unsigned view keeps any value in bounds.
  auto value = static_cast<std::uint32_t>(number);
  int column = 16;
  do {
    line[column--] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && column >= 14);
  // The address's digits leftwards from column 28; the template's zeros stay.
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  column = 28;
  for (std::uint32_t rest = address; rest != 0; rest >>= 4) {
    line[column--] = hex_digits[rest & 0xF];
  }
}

}  // namespace heron::run
