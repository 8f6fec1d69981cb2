#include "batch/line_mode.h"

#include <heron/heron.h>

#include <algorithm>
#include <cstring>


#include "batch/ordered_pool.h"

namespace heron::batch {
namespace {

struct Span {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

// A slot of the pool. Its buffers are taken the first time it is used and
// kept for the whole run.
struct LineBatch {
  std::unique_ptr<char[]> bytes;
  std::size_t filled = 0;
  std::unique_ptr<Span[]> lines;
  std::size_t line_count = 0;
  std::unique_ptr<char[]> results;
  std::size_t result_size = 0;
  std::uint64_t input_bytes = 0;

  void append_result(const Outcome& outcome) {
    const std::string_view text = result_line(outcome);
    std::memcpy(results.get() + result_size, text.data(), text.size());
    result_size += text.size();
    results[result_size++] = '\n';
  }
};

void run_batch(LineBatch& batch) {
  batch.result_size = 0;
  for (std::size_t i = 0; i < batch.line_count; ++i) {
    const Span line = batch.lines[i];
    batch.append_result(run_case(std::string_view(batch.bytes.get() + line.start, line.size)));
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
  bool line_ended = false;    // the line feed (or the end of the source) was reached
  bool source_ended = false;  // the end of the source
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
    const std::size_t count = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : available;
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

}  // namespace

// Two batches per worker keep every worker busy while the reader fills the
// next and the writer empties the last.
constexpr std::size_t pool_slots(unsigned workers) { return 2 * static_cast<std::size_t>(workers) + 2; }
constexpr std::size_t slot_limit = 2 * 1024 + 2;  // -j is at most 1024

struct LineEngine::State {
  LineLimits limits;
  ResultSink sink;
  OrderedPool<LineBatch> pool;
  std::unique_ptr<char[]> scratch;

  // The batch being filled; its bytes from line_start on are a line not yet
  // ended, and bytes before `scanned` have been searched for line feeds.
  LineBatch* current = nullptr;
  std::size_t line_start = 0;
  std::size_t scanned = 0;
  std::uint64_t input_bytes = 0;

  State(unsigned workers, LineLimits limits_in, ResultSink sink_in)
      : limits(limits_in),
        sink(std::move(sink_in)),
        pool(workers, pool_slots(workers), run_batch,
             [this](LineBatch& batch) {
               return sink(std::string_view(batch.results.get(), batch.result_size), batch.line_count,
                           batch.input_bytes);
             }),
        scratch(std::make_unique<char[]>(limits.batch_bytes)) {
    // Every slot's buffers are taken (and zeroed, so resident) now: the
    // memory of a run is the same for one line as for a billion.
    LineBatch* slots[slot_limit];
    std::size_t count = 0;
    while (count < slot_limit && count < pool_slots(workers)) {
      LineBatch* batch = pool.acquire();
      batch->bytes = std::make_unique<char[]>(limits.batch_bytes);
      batch->lines = std::make_unique<Span[]>(limits.batch_lines);
      batch->results = std::make_unique<char[]>(limits.batch_lines * result_line_room);
      slots[count++] = batch;
    }
    while (count > 0) pool.release(slots[--count]);
  }

  LineBatch* take() {
    LineBatch* batch = pool.acquire();
    if (batch == nullptr) return nullptr;
    batch->filled = batch->line_count = batch->result_size = 0;
    return batch;
  }

  bool have_batch() {
    if (current == nullptr) {
      current = take();
      line_start = scanned = 0;
    }
    return current != nullptr;
  }

  // Ends the current line at `end`, the next one starting at `next`; a batch
  // that reaches its count of lines goes out at once.
  bool close_line(std::size_t end, std::size_t next) {
    current->lines[current->line_count++] = {static_cast<std::uint32_t>(line_start),
                                             static_cast<std::uint32_t>(end - line_start)};
    line_start = scanned = next;
    return current->line_count < limits.batch_lines || carry();
  }

  // Sends the current batch to the workers and starts the next one with the
  // unfinished line. False when the pool has stopped.
  bool carry() {
    LineBatch* next = take();
    if (next == nullptr) return false;
    const std::size_t rest = current->filled - line_start;
    std::memcpy(next->bytes.get(), current->bytes.get() + line_start, rest);
    next->filled = rest;
    current->filled = line_start;
    current->input_bytes = input_bytes - rest;
    pool.submit(current);
    current = next;
    scanned -= line_start;
    line_start = 0;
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
      const std::size_t end = scanned + static_cast<std::size_t>(static_cast<const char*>(feed) - start);
      if (!close_line(end, end + 1)) return false;
    }
    return true;
  }

  // The batch holds nothing but the start of one line: run that line as it is
  // read, here on the reading thread, and send its result in its place.
  bool stream_long_line(ByteSource& source, int& error, bool& source_ended) {
    LongLine line{&source, current->bytes.get(), current->filled, 0, scratch.get(), limits.batch_bytes};
    const Outcome outcome = run_case(&LongLine::read_input, &line);
    line.skip_rest();
    input_bytes += line.consumed - (line.scratch_size - line.scratch_taken);
    if (line.failed) {
      error = line.error;
      pool.release(current);
      current = nullptr;
      return false;
    }
    current->line_count = 1;
    current->filled = 0;
    current->result_size = 0;
    current->append_result(outcome);
    current->input_bytes = input_bytes;
    pool.submit(current, true);
    current = nullptr;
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

  bool finish() {
    if (current != nullptr) {
      if (current->line_count > 0) {
        current->input_bytes = input_bytes;
        pool.submit(current);
      } else {
        pool.release(current);
      }
      current = nullptr;
    }
    return pool.finish();
  }
};

LineEngine::LineEngine(unsigned workers, LineLimits limits, ResultSink sink)
    : state_(std::make_unique<State>(workers, limits, std::move(sink))) {}

LineEngine::~LineEngine() { state_->finish(); }

bool LineEngine::feed(ByteSource& source, int& error) { return state_->feed(source, error); }
bool LineEngine::finish() { return state_->finish(); }
bool LineEngine::stopped() const { return state_->pool.stopped(); }

}  // namespace heron::batch
