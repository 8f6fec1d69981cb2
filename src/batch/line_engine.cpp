#include "batch/line_engine.h"

#include <heron/heron.h>
#include <heron/lines.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "batch/ordered_ring.h"

namespace heron::batch {
namespace {

// A slot of the ring: a block of whole lines and their results. Its buffers
// are made with it and left uninitialised, so only what a run uses is touched.
struct LineBatch {
  std::unique_ptr<char[]> bytes;
  std::string_view lines;
  std::size_t line_count = 0;
  bool streamed = false;  // one long line, already run by the reader: `results` holds its result
  std::unique_ptr<char[]> results;
  std::size_t result_size = 0;
  std::uint64_t input_bytes = 0;
  // The mode's working space, and the library's format call pointing at it.
  std::unique_ptr<std::max_align_t[]> scratch;
  const LineLimits* limits;
  LineFormat format;

  explicit LineBatch(const LineLimits& limits_in)
      : bytes(new char[limits_in.batch_bytes]),
        results(new char[limits_in.batch_lines * limits_in.result_room]),
        scratch(limits_in.scratch_room == 0
                    ? nullptr
                    : new std::max_align_t[(limits_in.scratch_room + sizeof(std::max_align_t) - 1) /
                                           sizeof(std::max_align_t)]),
        limits(&limits_in),
        format{limits_in.format != nullptr ? &put_record : nullptr, this, limits_in.result_room} {
    if (limits_in.make_scratch != nullptr) limits_in.make_scratch(scratch.get());
  }

  // The check and trace modes' record in the library's line format.
  static std::size_t put_record(void* self, std::string_view line, const Outcome* streamed,
                                char* out) {
    auto& batch = *static_cast<LineBatch*>(self);
    return batch.limits->format(line, streamed, out, batch.scratch.get());
  }
};

struct MakeBatch {
  const LineLimits* limits;
  std::unique_ptr<LineBatch> operator()() const { return std::make_unique<LineBatch>(*limits); }
};

struct RunBatch {
  void operator()(LineBatch& batch) const {
    if (!batch.streamed)
      batch.result_size = run_lines(batch.lines, batch.results.get(), batch.format);
  }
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

// A source as the library's reader reads it, keeping the system's error.
struct SourceRead {
  ByteSource* source;
  int error = 0;
  static long read(void* self, char* buffer, std::size_t size) {
    auto& s = *static_cast<SourceRead*>(self);
    return s.source->read(buffer, size, s.error);
  }
};

}  // namespace

struct LineEngine::State {
  LineLimits limits;
  // Written only by the thread handing on results; read after the ring
  // stopped or finished, which orders it.
  std::optional<Failure> sink_failure;
  OrderedRing<LineBatch, MakeBatch, RunBatch, EmitBatch> ring;
  // The reader's own buffer: the unfinished line carried from one batch to
  // the next, and a long line's pieces.
  std::unique_ptr<char[]> scratch;
  std::uint64_t input_bytes = 0;  // of the sources read to their end

  State(unsigned threads, LineLimits limits_in, ResultSink& sink)
      : limits(limits_in),
        // One thread: the reader runs the batches, no worker.
        ring(threads <= 1 ? 0 : threads, ring_slots(threads), MakeBatch{&limits}, RunBatch{},
             EmitBatch{&sink, &sink_failure}),
        scratch(new char[limits.batch_bytes]) {}

  static bool stopped(void* ring) {
    return static_cast<decltype(State::ring)*>(ring)->stopped();
  }

  // Each block of the source's lines goes out as it is read; a line longer
  // than a batch is run here on the reading thread as it is read, and its
  // result sent in its place.
  bool feed(ByteSource& source, int& error) {
    SourceRead read{&source};
    LineReader reader(&SourceRead::read, &read, scratch.get(), limits.batch_bytes);
    reader.set_stop(&State::stopped, &ring);
    for (;;) {
      LineBatch* batch = ring.next();
      if (batch == nullptr) return false;
      const LineReader::Block block = reader.fill(batch->bytes.get(), limits.batch_lines);
      batch->streamed = block.long_line;
      if (block.long_line) {
        const Outcome outcome = reader.run_long_line(block);
        if (reader.state() == LineReader::State::reading) {
          batch->line_count = 1;
          const LineFormat& format = batch->format;
          batch->result_size = format.put != nullptr
                                   ? format.put(format.context, block.lines, &outcome, batch->results.get())
                                   : put_result_line(outcome, batch->results.get());
          batch->input_bytes = input_bytes + reader.consumed();
          ring.submit(true);
          continue;
        }
      } else if (block.count > 0) {
        batch->lines = block.lines;
        batch->line_count = block.count;
        batch->input_bytes = input_bytes + reader.consumed();
        ring.submit();
      }
      switch (reader.state()) {
        case LineReader::State::reading:
          break;
        case LineReader::State::ended:
          input_bytes += reader.consumed();
          return true;
        case LineReader::State::failed:
          error = read.error;  // the line cut short is not a case
          return false;
        case LineReader::State::stopped:
          return false;
      }
    }
  }

  std::optional<Failure> finish() {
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
