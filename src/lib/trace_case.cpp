// trace_case: run_case with an observer that writes each step into the Trace,
// then the two plain ports along the same steps (trace_ports.cpp).
#include <cstring>

#include "heron/trace.h"
#include "lib/hosted_run.h"
#include "lib/trace_ports.h"
#include "run/run.h"
#include "textfile/textfile.h"

namespace heron {
namespace {

using run::RunObserver;
using textfile::TextChannel;

Extended80 public_value(x87::Extended e) {
  return {e.significand, e.sign_exponent};
}

// The input source, counting the bytes it has handed to the channel, so that
// a channel's cursor can be placed in the whole input.
struct CountedBytes {
  std::string_view bytes;
  std::size_t delivered;
  bool ended;  // the last read found the end: the buffer holds only the planted Ctrl-Z
  lib::TraceStopper* stop;  // or none
  std::size_t next_ask;  // asked again once this much is delivered
};

long read_counted(void* context, char* buffer, std::size_t size) {
  auto& source = *static_cast<CountedBytes*>(context);
  // A read error ends the run at once; the trace is then discarded.
  if (source.stop != nullptr && source.delivered >= source.next_ask) {
    source.next_ask = source.delivered + trace_stop_interval;
    if (source.stop->ask()) return -1;
  }
  const std::size_t left = source.bytes.size() - source.delivered;
  const std::size_t count = size < left ? size : left;
  std::memcpy(buffer, source.bytes.data() + source.delivered, count);
  source.delivered += count;
  source.ended = count == 0;
  return static_cast<long>(count);
}

class Recorder final : public RunObserver {
 public:
  Recorder(Trace& trace, const CountedBytes& source) : trace_(trace), source_(source) {}

  void begin(Step step, char variable, const TextChannel* channel, x87::Extended a,
             x87::Extended b) override {
    if (trace_.step_count == Trace::max_steps) return;  // cannot happen: the program has 19
    TraceStep& s = trace_.steps[trace_.step_count++];
    s = TraceStep{};
    s.kind = static_cast<StepKind>(step);
    s.variable = variable;
    switch (s.kind) {
      case StepKind::read:
        s.operand_count = 0;
        break;
      case StepKind::add:
      case StepKind::subtract:
      case StepKind::multiply:
      case StepKind::divide:
        s.operand_count = 2;
        break;
      default:
        s.operand_count = 1;
        break;
    }
    s.operands[0] = public_value(a);
    s.operands[1] = public_value(b);
    if (s.kind == StepKind::read) {
      before_ = position(*channel);
      // What a read that faults leaves: the trace's source never fails, so
      // only a bad number (which does not fault) changes it within a read.
      result_before_ = *channel->io_result;
    }
    if (s.kind == StepKind::render) before_ = channel->cursor;
    // The flags of this step alone: the sticky ones are put back at its end.
    saved_flags_ = x87::status_word();
    x87::clear_exceptions();
  }

  void end(x87::Extended result, const TextChannel* channel) override {
    TraceStep& s = finish();
    s.result = public_value(result);
    if (s.kind == StepKind::read) place_token(s, position(*channel), *channel->io_result);
    if (s.kind == StepKind::render && channel->cursor >= before_) {
      // The render's characters are the last the output channel took.
      const std::size_t n = channel->cursor - before_;
      s.text_size = n < sizeof s.text ? n : sizeof s.text;
      std::memcpy(s.text, channel->data + before_, s.text_size);
    }
  }

  void stored(double value) override {
    TraceStep& s = finish();
    std::memcpy(&s.stored, &value, sizeof s.stored);
  }

 private:
  TraceStep& finish() {
    TraceStep& s = trace_.steps[trace_.step_count - 1];
    s.flags = x87::status_word();
    x87::load_environment(
        {x87::control_word(), static_cast<std::uint16_t>(saved_flags_ | s.flags)});
    s.completed = true;
    return s;
  }

  // The offset in the input of the channel's next byte.
  std::size_t position(const TextChannel& channel) const {
    if (source_.ended) return source_.delivered;
    return source_.delivered - channel.fill + channel.cursor;
  }

  // The reader skipped blanks (bytes of 32 or less, Ctrl-Z ending the file)
  // from `before_` and took the token up to `after`.
  void place_token(TraceStep& s, std::size_t after, std::uint32_t io_result) const {
    s.io_result = io_result;
    const std::string_view in = trace_.input;
    // A stopped trace is discarded: no scan of what may be gigabytes of blanks.
    if (source_.stop != nullptr && source_.stop->stopped) {
      s.token_offset = after;
      s.token_size = 0;
      return;
    }
    std::size_t start = before_;
    while (start < after && start < in.size() && static_cast<unsigned char>(in[start]) <= 32 &&
           in[start] != 26) {
      // Blanks before a token may run for gigabytes.
      if ((start - before_) % trace_stop_interval == trace_stop_interval - 1 && source_.stop != nullptr &&
          source_.stop->ask())
        break;
      ++start;
    }
    const bool token = start < after && start < in.size() && in[start] != 26;
    s.token_offset = token ? start : after;
    s.token_size = token ? after - start : 0;
  }

  Trace& trace_;
  const CountedBytes& source_;
  std::uint32_t result_before_ = 0;

 public:
  // A read whose conversion faulted ended the run inside it, before its
  // end(): its token is what the reader takes, the bytes after the blanks
  // up to the next blank, 64 at most.
  void place_faulted_token() const {
    if (trace_.step_count == 0) return;
    TraceStep& s = trace_.steps[trace_.step_count - 1];
    if (s.kind != StepKind::read || s.completed) return;
    const std::string_view in = trace_.input;
    std::size_t start = before_;
    while (start < in.size() && static_cast<unsigned char>(in[start]) <= 32 && in[start] != 26) {
      if ((start - before_) % trace_stop_interval == trace_stop_interval - 1 && source_.stop != nullptr &&
          source_.stop->ask())
        return;  // the trace is discarded
      ++start;
    }
    std::size_t after = start;
    while (after < in.size() && after - start < 64 && static_cast<unsigned char>(in[after]) > 32) ++after;
    place_token(s, after, result_before_);
  }

 private:
  std::size_t before_ = 0;
  std::uint16_t saved_flags_ = 0;
};

}  // namespace

namespace {

bool trace_stoppable(std::string_view input, Trace& trace, lib::TraceStopper* stop) noexcept {
  trace.input = input;
  trace.step_count = 0;
  trace.outcome = Outcome{};
  CountedBytes source{input, 0, false, stop, 0};
  Recorder recorder(trace, source);
  textfile::MemoryFile file{};
  file.read = &read_counted;
  file.read_context = &source;
  trace.outcome = lib::run_with_file(lib::memory_host, file, &recorder);
  if (stop != nullptr && stop->stopped) return false;
  recorder.place_faulted_token();
  return lib::follow_ports(trace, stop);
}

}  // namespace

void trace_case(std::string_view input, Trace& trace) noexcept {
  trace_stoppable(input, trace, nullptr);
}

bool trace_case(std::string_view input, Trace& trace, StopCheck stop, void* context) noexcept {
  lib::TraceStopper check{stop, context};
  return trace_stoppable(input, trace, &check);
}

}  // namespace heron
