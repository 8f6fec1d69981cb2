// The triangle program: three sides from input.txt, Heron's formula in
// extended precision with double variables, the area to output.txt.
#include "run/run.h"
#include "textfile/textfile.h"
#include "x87/x87.h"

namespace heron::run {
namespace {

using x87::Extended;

// One run's state. Per thread, so that threads may run cases at once; the
// program's single thread has one. Trivially constructed and destroyed: a run
// that ends with an error leaves it behind, and the next run starts it afresh.
struct RunState {
  const RunHost* host;
  // The code address a fault of the software unit reports.
  std::uint32_t step;
  // The program's two channels live for the whole run and are never closed by
  // its end (an error after the output was opened loses the buffered line).
  textfile::TextChannel input_channel;
  textfile::TextChannel output_channel;
  // The five variables are doubles: every value is rounded to double as it is
  // stored and widened exactly as it is loaded.
  double a, b, c, p, s;
};

thread_local RunState run;

// A side is stored as soon as it is read; a side beyond the double range
// faults here, before the statement's check.
double read_side() { return x87::store_double(textfile::read_real(run.input_channel)); }

// After an I/O statement: ends the run when io_result holds a failure.
void check_io(std::uint32_t address) {
  if (const std::uint8_t number = io_error_number(textfile::io_result)) {
    run.host->end_with_error(number, address);
  }
}

}  // namespace

std::uint32_t current_step() { return run.step; }

void release_channels() {
  for (textfile::TextChannel* channel : {&run.input_channel, &run.output_channel}) {
    if (channel->state == textfile::ChannelMode::Reading ||
        channel->state == textfile::ChannelMode::Writing) {
      channel->close_op(*channel);
    }
  }
}

std::uint8_t io_error_number(std::uint32_t result) {
  if (result == 0) return 0;
  const auto number = static_cast<std::uint8_t>(result & 0xFF);
  // A failure whose code is a multiple of 256 would otherwise end the run
  // with status 0, a failure reported as success.
  return number != 0 ? number : 255;
}

void main_sequence(const RunHost& host) {
  run.host = &host;
  run.step = 0;
  textfile::TextChannel& input = run.input_channel;
  textfile::TextChannel& output = run.output_channel;

  textfile::bind_name(input, "input.txt");
  input.open_op = host.open_input;
  textfile::open_input(input);
  check_io(address::open_input_check);

  // The reading statement: all three reads and the line skip run even after
  // a failure; only the check ends the run.
  run.step = address::reading_fault;
  run.a = read_side();
  run.b = read_side();
  run.c = read_side();
  textfile::skip_line(input);
  check_io(address::reading_check);

  // The half-perimeter: ((a + b) + c) / 2, in extended precision.
  run.step = address::half_perimeter_fault;
  Extended sum = x87::add(x87::load_double(run.a), x87::load_double(run.b));
  sum = x87::add(sum, x87::load_double(run.c));
  run.p = x87::store_double(x87::divide(sum, x87::load_int32(2)));

  // The area: sqrt(((p - a) * p) * (p - b) * (p - c)), p reloaded from its double.
  run.step = address::area_fault;
  const Extended pe = x87::load_double(run.p);
  Extended t = x87::multiply(x87::subtract(pe, x87::load_double(run.a)), pe);
  t = x87::multiply(t, x87::subtract(pe, x87::load_double(run.b)));
  t = x87::multiply(t, x87::subtract(pe, x87::load_double(run.c)));
  run.s = x87::store_double(x87::square_root(t));

  textfile::close_channel(input);
  check_io(address::close_input_check);

  textfile::bind_name(output, "output.txt");
  output.open_op = host.open_output;
  textfile::open_output(output);
  check_io(address::open_output_check);

  textfile::write_string(output, "s=", 0);
  textfile::write_real(output, x87::load_double(run.s), 2, 2);
  textfile::end_line(output);
  check_io(address::writing_check);

  textfile::close_channel(output);
  check_io(address::close_output_check);
}

}  // namespace heron::run
