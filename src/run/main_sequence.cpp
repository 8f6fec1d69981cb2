// The triangle program: three sides from input.txt, Heron's formula in
// extended precision with double variables, the area to output.txt.
#include "run/observation.h"
#include "run/run.h"
#include "textfile/textfile.h"
#include "x87/chain.h"
#include "x87hw/x87hw.h"

namespace heron::run {
namespace {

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
template <class Observe>
double read_side(Observe& observe, char variable) {
  observe.begin(Step::read, variable, &run.input_channel);
  const x87::Extended value = textfile::read_real(run.input_channel);
  observe.end(value, &run.input_channel);
  observe.begin(Step::store, variable, nullptr, value);
  const double side = x87::store_double(value);
  observe.stored(side);
  return side;
}

// After an I/O statement: ends the run when io_result holds a failure.
void check_io(std::uint32_t address) {
  if (const std::uint8_t number = io_error_number(textfile::io_result)) {
    run.host->end_with_error(number, address);
  }
}

// The half-perimeter and the area, for the unit's steps or a chain.
template <class Unit>
void formula(Unit& unit) {
  // The half-perimeter: ((a + b) + c) / 2, in extended precision.
  run.step = address::half_perimeter_fault;
  auto sum = unit.add(unit.load_double(run.a), unit.load_double(run.b));
  sum = unit.add(sum, unit.load_double(run.c));
  run.p = unit.store_double(unit.divide(sum, unit.load_int32(2)));

  // The area: sqrt(((p - a) * p) * (p - b) * (p - c)), p reloaded from its double.
  run.step = address::area_fault;
  const auto pe = unit.load_double(run.p);
  auto t = unit.multiply(unit.subtract(pe, unit.load_double(run.a)), pe);
  t = unit.multiply(t, unit.subtract(pe, unit.load_double(run.b)));
  t = unit.multiply(t, unit.subtract(pe, unit.load_double(run.c)));
  run.s = unit.store_double(unit.square_root(t));
}

}  // namespace

std::uint32_t current_step() {
  return run.step;
}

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

template <class Observe>
void sequence(const RunHost& host, Observe observe) {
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
  run.a = read_side(observe, 'a');
  run.b = read_side(observe, 'b');
  run.c = read_side(observe, 'c');
  textfile::skip_line(input);
  check_io(address::reading_check);

  // The two statements of the formula on a chain of the unit's operations
  // checked once at its end, the common case: on the hardware unit where it
  // answers for the chain (x87hw), else on the software unit; when a step
  // leaves the normal path (or inexact is unmasked), once more step by step,
  // which raises every flag and takes every fault at its statement. An
  // observed run takes the steps alone, each shown to its observer.
  bool chained = false;
  if constexpr (Observe::observed) {
    ObservedSteps steps(observe);
    formula(steps);
  } else if (x87::Chain::applies()) {
    x87hw::Variables v{run.a, run.b, run.c, 0, 0};
    if (x87hw::run_formula(v)) {
      run.p = v.p;
      run.s = v.s;
      run.step = address::area_fault;  // where the chain's last statement leaves it
      chained = true;
    } else {
      x87::Chain chain;
      formula(chain);
      chained = chain.complete();
    }
  }
  if (!Observe::observed && !chained) {
    x87::Steps steps;
    formula(steps);
  }

  textfile::close_channel(input);
  check_io(address::close_input_check);

  textfile::bind_name(output, "output.txt");
  output.open_op = host.open_output;
  textfile::open_output(output);
  check_io(address::open_output_check);

  textfile::write_string(output, "s=", 0);
  const x87::Extended area = x87::load_double(run.s);
  observe.begin(Step::render, 's', &output, area);
  textfile::write_real(output, area, 2, 2);
  observe.end(area, &output);
  textfile::end_line(output);
  check_io(address::writing_check);

  // The last statement: from here on the close alone decides the outcome.
  if (host.begin_ending != nullptr) host.begin_ending();
  textfile::close_channel(output);
  check_io(address::close_output_check);
}

void main_sequence(const RunHost& host) {
  sequence(host, Unobserved{});
}

void observed_sequence(const RunHost& host, RunObserver& observer) {
  sequence(host, Observed{observer});
}

}  // namespace heron::run
