// The triangle program: three sides from input.txt, Heron's formula in
// extended precision with double variables, the area to output.txt.
#include "run/observation.h"
#include "run/run.h"
#include "textfile/textfile.h"
#include "x87/chain.h"
#include "x87hw/x87hw.h"

namespace heron::run {
namespace {

// A side is stored as soon as it is read; a side beyond the double range
// faults here, before the statement's check.
template <class Observe>
double read_side(RunState& run, Observe& observe, char variable) {
  observe.begin(Step::read, variable, &run.input_channel);
  const x87::Extended value = textfile::read_real(run.input_channel);
  observe.end(value, &run.input_channel);
  observe.begin(Step::store, variable, nullptr, value);
  const double side = x87::store_double(value);
  observe.stored(side);
  return side;
}

// After an I/O statement: ends the run when its I/O result holds a failure.
void check_io(RunState& run, std::uint32_t address) {
  if (const std::uint8_t number = io_error_number(run.io_result)) {
    run.end_with_error(run, number, address);
  }
}

// The half-perimeter and the area, for the unit's steps or a chain.
template <class Unit>
void formula(RunState& run, Unit& unit) {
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

void release_channels(RunState& run) {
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
void sequence(const RunHost& host, RunState& run, void* channel_context, Observe observe) {
  run.host = &host;
  run.end_with_error = host.end_with_error;
  run.step = 0;
  run.io_result = 0;
  fpenv::attach_unit(run);
  textfile::TextChannel& input = run.input_channel;
  textfile::TextChannel& output = run.output_channel;
  // Not bound (as a value-initialised record) until its statement: an error
  // before it leaves release_channels nothing of it to close.
  output.state = textfile::ChannelMode{};

  textfile::bind_name(input, "input.txt", run.io_result);
  input.open_op = host.open_input;
  input.context = channel_context;
  textfile::open_input(input);
  check_io(run, address::open_input_check);

  // The reading statement: all three reads and the line skip run even after
  // a failure; only the check ends the run.
  run.step = address::reading_fault;
  run.a = read_side(run, observe, 'a');
  run.b = read_side(run, observe, 'b');
  run.c = read_side(run, observe, 'c');
  textfile::skip_line(input);
  check_io(run, address::reading_check);

  // The two statements of the formula on a chain of the unit's operations
  // checked once at its end, the common case: on the hardware unit where it
  // answers for the chain (x87hw), else on the software unit; when a step
  // leaves the normal path (or inexact is unmasked), once more step by step,
  // which raises every flag and takes every fault at its statement. An
  // observed run takes the steps alone, each shown to its observer.
  bool chained = false;
  if constexpr (Observe::observed) {
    ObservedSteps steps(observe);
    formula(run, steps);
  } else if (x87::Chain::applies()) {
    x87hw::Variables v{run.a, run.b, run.c, 0, 0};
    x87::Extended root;
    const x87hw::Answer answer = x87hw::run_formula(v, root);
    if (answer == x87hw::Answer::answered) {
      run.p = v.p;
      run.s = v.s;
      run.step = address::area_fault;  // where the chain's last statement leaves it
      chained = true;
    } else if (answer == x87hw::Answer::negative_root) {
      // Sides that make no triangle, up to the root on the hardware: the
      // root and the area's store run as steps, as after the chain below.
      run.p = v.p;
      run.step = address::area_fault;
      run.s = x87::store_double(x87::square_root(root));
      chained = true;
    } else {
      x87::Chain chain;
      formula(run, chain);
      chained = chain.complete();
      // Sides that make no triangle: the chain's values up to the root are
      // the steps' own, so only the root and the area's store run as steps.
      if (x87::Extended t; !chained && chain.hand_over_at_negative_root(t)) {
        run.s = x87::store_double(x87::square_root(t));
        chained = true;
      }
    }
  }
  if (!Observe::observed && !chained) {
    x87::Steps steps;
    formula(run, steps);
  }

  textfile::close_channel(input);
  check_io(run, address::close_input_check);

  textfile::bind_name(output, "output.txt", run.io_result);
  output.open_op = host.open_output;
  output.context = channel_context;
  textfile::open_output(output);
  check_io(run, address::open_output_check);

  textfile::write_string(output, "s=", 0);
  const x87::Extended area = x87::load_double(run.s);
  observe.begin(Step::render, 's', &output, area);
  textfile::write_real(output, area, 2, 2);
  observe.end(area, &output);
  textfile::end_line(output);
  check_io(run, address::writing_check);

  // The last statement: from here on the close alone decides the outcome.
  if (host.begin_ending != nullptr) host.begin_ending();
  textfile::close_channel(output);
  check_io(run, address::close_output_check);
}

void main_sequence(const RunHost& host, RunState& state, void* channel_context) {
  sequence(host, state, channel_context, Unobserved{});
}

void observed_sequence(const RunHost& host, RunState& state, RunObserver& observer,
                       void* channel_context) {
  sequence(host, state, channel_context, Observed{observer});
}

}  // namespace heron::run
