#include "batch/line_engine.h"

#include <heron/heron.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "batch/ordered_ring.h"

namespace heron::batch {
namespace {

// A line in a batch's bytes (no initialisers: a batch's spans are left
// uninitialised until used).
struct Span {
  std::uint32_t start;
  std::uint32_t size;
};

// A slot of the ring: a batch of lines and their results. Its buffers are
// made with it and left uninitialised, so only what a run uses is touched.
struct LineBatch {
  std::unique_ptr<char[]> bytes;
  std::size_t filled = 0;
  std::unique_ptr<Span[]> lines;
  std::size_t line_count = 0;
  std::unique_ptr<char[]> results;
  std::size_t result_size = 0;
  std::uint64_t input_bytes = 0;

  explicit LineBatch(const LineLimits& limits)
      : bytes(new char[limits.batch_bytes]),
        lines(new Span[limits.batch_lines]),
        results(new char[limits.batch_lines * limits.result_room]) {}

  void append_result(const Outcome& outcome) {
    const std::string_view text = result_line(outcome);
    std::memcpy(results.get() + result_size, text.data(), text.size());
    result_size += text.size();
    results[result_size++] = '\n';
  }
};

void run_batch(LineBatch& batch, CaseFormat format) {
  batch.result_size = 0;
  for (std::size_t i = 0; i < batch.line_count; ++i) {
    const Span line = batch.lines[i];
    const std::string_view input(batch.bytes.get() + line.start, line.size);
    if (format != nullptr) {
      batch.result_size += format(input, nullptr, batch.results.get() + batch.result_size);
    } else {
      batch.append_result(run_case(input));
    }
  }
}

// The streaming read of a line too long for a batch: first the part already
// in the batch, then the source up to (not including) the line feed. Bytes
// read past the line feed stay in `scratch` for the next batch.
struct LongLine {
  ByteSource* source;
  const char* head;
  std::size_t head_size;
  std::size_t head_taken = 0;
  char* scratch;
  std::size_t scratch_capacity;
  std::size_t scratch_size = 0;
  std::size_t scratch_taken = 0;
  std::uint64_t consumed = 0;  // bytes read from the source
  bool line_ended = false;     // the line feed (or the end of the source) was reached
  bool source_ended = false;   // the end of the source
  bool failed = false;
  int error = 0;

  // Fills the scratch buffer when it is used up; false at the end or on failure.
  bool refill() {
    if (scratch_taken < scratch_size) return true;
    const long got = source->read(scratch, scratch_capacity, error);
    scratch_size = scratch_taken = 0;
    if (got <= 0) {
      failed = got < 0;
      line_ended = source_ended = true;
      return false;
    }
    scratch_size = static_cast<std::size_t>(got);
    consumed += scratch_size;
    return true;
  }

  long read(char* buffer, std::size_t size) {
    if (head_taken < head_size) {
      const std::size_t count = std::min(size, head_size - head_taken);
      std::memcpy(buffer, head + head_taken, count);
      head_taken += count;
      return static_cast<long>(count);
    }
    if (line_ended || !refill()) return failed ? -1 : 0;
    const char* start = scratch + scratch_taken;
    const std::size_t available = std::min(size, scratch_size - scratch_taken);
    const void* feed = std::memchr(start, '\n', available);
    const std::size_t count =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : available;
    std::memcpy(buffer, start, count);
    scratch_taken += count;
    if (feed) {
      ++scratch_taken;
      line_ended = true;
    }
    return static_cast<long>(count);
  }

  // The rest of the line after the program stopped reading it.
  void skip_rest() {
    while (!line_ended && refill()) {
      const char* start = scratch + scratch_taken;
      const void* feed = std::memchr(start, '\n', scratch_size - scratch_taken);
      if (feed) {
        scratch_taken += static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1;
        line_ended = true;
      } else {
        scratch_taken = scratch_size;
      }
    }
  }

  static long read_input(void* context, char* buffer, std::size_t size) {
    return static_cast<LongLine*>(context)->read(buffer, size);
  }
};

struct MakeBatch {
  LineLimits limits;
  std::unique_ptr<LineBatch> operator()() const { return std::make_unique<LineBatch>(limits); }
};

struct RunBatch {
  CaseFormat format;
  void operator()(LineBatch& batch) const { run_batch(batch, format); }
};

// Hands a batch's results to the sink; its failure stops the ring and is kept.
struct EmitBatch {
  ResultSink* sink;
  std::optional<Failure>* failure;
  bool operator()(const LineBatch& batch) const {
    *failure = sink->take(std::string_view(batch.results.get(), batch.result_size),
                          batch.line_count, batch.input_bytes);
    return !failure->has_value();
  }
};

// Two batches per worker keep every worker busy while the reader fills the
// next and the last is handed on.
constexpr std::size_t ring_slots(unsigned workers) {
  return 2 * static_cast<std::size_t>(workers) + 2;
}

}  // namespace

struct LineEngine::State {
  LineLimits limits;
  // Written only by the thread handing on results; read after the ring
  // stopped or finished, which orders it.
  std::optional<Failure> sink_failure;
  OrderedRing<LineBatch, MakeBatch, RunBatch, EmitBatch> ring;
  // The reader's own buffer: a long line's streaming reads, and the
  // unfinished line carried from one batch to the next.
  std::unique_ptr<char[]> scratch;

  // The batch being filled (the ring's next slot); its bytes from line_start
  // on are a line not yet ended, and bytes before `scanned` have been
  // searched for line feeds.
  LineBatch* current = nullptr;
  std::size_t line_start = 0;
  std::size_t scanned = 0;
  std::uint64_t input_bytes = 0;

  State(unsigned threads, LineLimits limits_in, ResultSink& sink)
      : limits(limits_in),
        // One thread: the reader runs the batches, no worker.
        ring(threads <= 1 ? 0 : threads, ring_slots(threads), MakeBatch{limits},
             RunBatch{limits.format}, EmitBatch{&sink, &sink_failure}),
        scratch(new char[limits.batch_bytes]) {}

  bool take() {
    current = ring.next();
    if (current == nullptr) return false;
    current->filled = current->line_count = current->result_size = 0;
    line_start = scanned = 0;
    return true;
  }

  bool have_batch() { return current != nullptr || take(); }

  void submit(bool finished = false) {
    current->input_bytes = input_bytes - (current->filled - line_start);
    current->filled = line_start;
    current = nullptr;
    ring.submit(finished);
  }

  // Ends the current line at `end`, the next one starting at `next`; a batch
  // that reaches its count of lines goes out at once.
  bool close_line(std::size_t end, std::size_t next) {
    current->lines[current->line_count++] = {static_cast<std::uint32_t>(line_start),
                                             static_cast<std::uint32_t>(end - line_start)};
    line_start = scanned = next;
    return current->line_count < limits.batch_lines || carry();
  }

  // Sends the current batch to be run and starts the next one with the
  // unfinished line. False when the ring has stopped.
  bool carry() {
    const std::size_t rest = current->filled - line_start;
    const std::size_t rest_scanned = scanned - line_start;
    std::memcpy(scratch.get(), current->bytes.get() + line_start, rest);
    submit();
    if (!take()) return false;
    std::memcpy(current->bytes.get(), scratch.get(), rest);
    current->filled = rest;
    scanned = rest_scanned;
    return true;
  }

  // Ends the lines whose line feeds arrived; the scan goes on in the next
  // batch when one fills up.
  bool scan() {
    while (scanned < current->filled) {
      char* start = current->bytes.get() + scanned;
      const void* feed = std::memchr(start, '\n', current->filled - scanned);
      if (feed == nullptr) {
        scanned = current->filled;
        break;
      }
      const std::size_t end =
          scanned + static_cast<std::size_t>(static_cast<const char*>(feed) - start);
      if (!close_line(end, end + 1)) return false;
    }
    return true;
  }

  // The batch holds nothing but the start of one line: run that line as it is
  // read, here on the reading thread, and send its result in its place.
  bool stream_long_line(ByteSource& source, int& error, bool& source_ended) {
    LongLine line{&source, current->bytes.get(), current->filled,
                  0,       scratch.get(),        limits.batch_bytes};
    const Outcome outcome = run_case(&LongLine::read_input, &line);
    line.skip_rest();
    const std::string_view head(current->bytes.get(), current->filled);
    input_bytes += line.consumed - (line.scratch_size - line.scratch_taken);
    current->filled = line_start = scanned = 0;
    if (line.failed) {
      error = line.error;  // the line cut short is not a case; the batch stays empty
      return false;
    }
    current->line_count = 1;
    if (limits.format != nullptr) {
      current->result_size = limits.format(head, &outcome, current->results.get());
    } else {
      current->append_result(outcome);
    }
    submit(true);
    source_ended = line.source_ended;
    if (!have_batch()) return false;
    // What followed the line feed starts the next batch.
    const std::size_t rest = line.scratch_size - line.scratch_taken;
    std::memcpy(current->bytes.get(), scratch.get() + line.scratch_taken, rest);
    current->filled = rest;
    return scan();
  }

  bool feed(ByteSource& source, int& error) {
    for (;;) {
      if (!have_batch()) return false;
      if (current->filled == limits.batch_bytes) {
        if (line_start > 0) {
          if (!carry()) return false;
          continue;
        }
        bool source_ended = false;
        if (!stream_long_line(source, error, source_ended)) return false;
        if (source_ended) return true;
        continue;
      }
      const std::size_t room = limits.batch_bytes - current->filled;
      const long got = source.read(current->bytes.get() + current->filled, room, error);
      if (got < 0) {
        current->filled = line_start;  // the line cut short is not a case
        scanned = line_start;
        return false;
      }
      if (got == 0) {
        // The last line needs no line feed.
        return current->filled == line_start || close_line(current->filled, current->filled);
      }
      current->filled += static_cast<std::size_t>(got);
      input_bytes += static_cast<std::uint64_t>(got);
      if (!scan()) return false;
      // A short read: the input comes slower than we run it, so what is
      // complete goes out now rather than when the batch is full.
      if (static_cast<std::size_t>(got) < room && current->line_count > 0 && !carry()) return false;
    }
  }

  std::optional<Failure> finish() {
    if (current != nullptr && current->line_count > 0) submit();
    current = nullptr;
    if (!ring.finish()) return sink_failure;
    return std::nullopt;
  }
};

LineEngine::LineEngine(unsigned threads, LineLimits limits, ResultSink& sink)
    : state_(std::make_unique<State>(threads, limits, sink)) {}

LineEngine::~LineEngine() {
  static_cast<void>(state_->finish());
}

std::optional<Failure> LineEngine::feed(ByteSource& source) {
  int error = 0;
  if (state_->feed(source, error)) return std::nullopt;
  if (state_->ring.stopped()) return state_->sink_failure;
  return Failure{Failure::Action::read, source.target(), Failure::Reason::system, error};
}

std::optional<Failure> LineEngine::finish() {
  return state_->finish();
}

bool LineEngine::stopped() const {
  return state_->ring.stopped();
}

}  // namespace heron::batch
