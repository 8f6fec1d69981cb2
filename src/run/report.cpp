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
  // The address's eight digits from column 21, all at once (every error
  // line has its report, and a digit at a time cost half the whole line):
  // each nibble spread to a byte of its own, the lowest first, then made a
  // digit, '0' + n or 'A' + n - 10.
  std::uint64_t v = address;
  v = ((v & 0xFFFF0000u) << 16) | (v & 0xFFFFu);
  v = ((v & 0x0000FF000000FF00u) << 8) | (v & 0x000000FF000000FFu);
  v = ((v & 0x00F000F000F000F0u) << 4) | (v & 0x000F000F000F000Fu);
  const std::uint64_t letters = ((v + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
  v += 0x3030303030303030u + letters * 7;
  for (int i = 0; i < 8; ++i) line[28 - i] = static_cast<char>(v >> (8 * i));
}

}  // namespace heron::run
