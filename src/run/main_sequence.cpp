// The triangle program: three sides from input.txt, Heron's formula in
// extended precision with double variables, the area to output.txt.
#include "fpenv/fpenv.h"
#include "run/run.h"
#include "run/standard_channels.h"
#include "textfile/textfile.h"
#include "x87/x87.h"

namespace heron::run {
namespace {

using x87::Extended;

// The program's two channels live for the whole run and are never closed by
// its end (an error after the output was opened loses the buffered line).
textfile::TextChannel input_channel;
textfile::TextChannel output_channel;

// The five variables are doubles: every value is rounded to double as it is
// stored and widened exactly as it is loaded.
double a = 0, b = 0, c = 0, p = 0, s = 0;

// A side is stored as soon as it is read; a side beyond the double range
// faults here, before the statement's check.
double read_side() { return x87::store_double(textfile::read_real(input_channel)); }

}  // namespace

void check_io(std::uint32_t address) {
  const std::uint32_t result = textfile::io_result;
  if (result == 0) return;
  std::uint8_t number = static_cast<std::uint8_t>(result & 0xFF);
  // A failure whose code is a multiple of 256 would otherwise end the run
  // with status 0, a failure reported as success.
  if (number == 0) number = 255;
  run_error(number, address);
}

void main_sequence() {
  textfile::bind_name(input_channel, "input.txt");
  textfile::open_input(input_channel);
  check_io(address::open_input_check);

  // The reading statement: all three reads and the line skip run even after
  // a failure; only the check ends the run.
  fpenv::set_fault_site(address::reading_fault);
  a = read_side();
  b = read_side();
  c = read_side();
  textfile::skip_line(input_channel);
  check_io(address::reading_check);

  // The half-perimeter: ((a + b) + c) / 2, in extended precision.
  fpenv::set_fault_site(address::half_perimeter_fault);
  Extended sum = x87::add(x87::load_double(a), x87::load_double(b));
  sum = x87::add(sum, x87::load_double(c));
  p = x87::store_double(x87::divide(sum, x87::load_int32(2)));

  // The area: sqrt(((p - a) * p) * (p - b) * (p - c)), p reloaded from its double.
  fpenv::set_fault_site(address::area_fault);
  const Extended pe = x87::load_double(p);
  Extended t = x87::multiply(x87::subtract(pe, x87::load_double(a)), pe);
  t = x87::multiply(t, x87::subtract(pe, x87::load_double(b)));
  t = x87::multiply(t, x87::subtract(pe, x87::load_double(c)));
  s = x87::store_double(x87::square_root(t));

  textfile::close_channel(input_channel);
  check_io(address::close_input_check);

  textfile::bind_name(output_channel, "output.txt");
  textfile::open_output(output_channel);
  check_io(address::open_output_check);

  textfile::write_string(output_channel, "s=", 0);
  textfile::write_real(output_channel, x87::load_double(s), 2, 2);
  textfile::end_line(output_channel);
  check_io(address::writing_check);

  // The last statement: from here on the close alone decides the outcome.
  fpenv::begin_ending();
  textfile::close_channel(output_channel);
  check_io(address::close_output_check);
}

}  // namespace heron::run
