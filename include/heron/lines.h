// Every line of an input as one case: heron-batch's line mode, the Python
// module's run_text and the page's many-cases run all run lines here.
//
// A line ends at a line feed (a carriage return before it stays in the line);
// the bytes after the last line feed are a line too, when there are any. A
// line is run from memory when it fits the caller's buffer; a longer one is
// run as it is read, in pieces, with the caller's stop check before each
// piece, so memory stays the caller's buffers for any input and line length.
//
// Guarantees: a run is a value (a LineReader, a LineRun) in the caller's
// storage, over buffers the caller gives; it keeps no state anywhere else, so
// two runs in one process, on one thread or two, never touch each other. No
// heap memory is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "heron/heron.h"

namespace heron {

// How many cases ended with each exit status (0: success).
struct LineCounts {
  std::uint64_t by_status[256] = {};
  void add(const Outcome& outcome) noexcept { ++by_status[outcome.status & 0xFF]; }
};

// result_line(outcome) and a line feed, into `out` (result_line_room bytes
// always suffice). Returns the bytes written.
inline std::size_t put_result_line(const Outcome& outcome, char* out) noexcept {
  const std::string_view line = result_line(outcome);
  std::memcpy(out, line.data(), line.size());
  out[line.size()] = '\n';
  return line.size() + 1;
}

// What a line leaves in the results. The default (a null `put`) runs the line
// and writes put_result_line. Another `put` writes at most `room` bytes to
// `out` and returns the count; it gets the line, and for a line too long for
// the buffer (only its first bytes in `line`) `streamed`, the outcome of the
// whole line's run; else `streamed` is null and `put` runs the line itself
// (to trace it, to compare it).
struct LineFormat {
  std::size_t (*put)(void* context, std::string_view line, const Outcome* streamed,
                     char* out) = nullptr;
  void* context = nullptr;
  std::size_t room = result_line_room;
};

// Runs every line of `lines`, which holds whole lines (the last one's line
// feed may be missing), writing their results to `out` (format.room bytes a
// line suffice) and, with the default format, their statuses to `counts`
// when not null. Returns the bytes written.
std::size_t run_lines(std::string_view lines, char* out, const LineFormat& format = {},
                      LineCounts* counts = nullptr) noexcept;

// True to stop: checked before each piece of a long line is read or run.
using StopCheck = bool (*)(void* context);

// Cuts a streamed input into blocks of whole lines, in buffers of `capacity`
// bytes that the caller gives block by block (the same one each time, or
// another: a block stays valid while its buffer is left alone). `scratch`,
// `capacity` bytes, is the reader's own for as long as it is used: the start
// of a line carried from one block to the next, and a long line's pieces.
class LineReader {
 public:
  enum class State { reading, ended, failed, stopped };

  struct Block {
    std::string_view lines;  // whole lines (see run_lines)
    std::size_t count = 0;   // how many
    // `lines` is the first `capacity` bytes of one longer line, not yet run:
    // run_long_line runs it, and only then is the reader ready for more.
    bool long_line = false;
  };

  LineReader(ReadInput read, void* read_context, char* scratch, std::size_t capacity) noexcept;
  void set_stop(StopCheck stop, void* context) noexcept {
    stop_ = stop;
    stop_context_ = context;
  }

  // The next block, in `buffer`: what was carried, then bytes read until it
  // holds `max_lines` whole lines (at least 1), the buffer is full, a read
  // gave less than asked for after a whole line (a slow input goes out as it
  // comes), or the input ended or failed. An empty block (count 0, not a
  // long line) only when the reader is no longer reading: the line a failed
  // read cut short is not a case.
  Block fill(char* buffer, std::size_t max_lines) noexcept;

  // Runs the long line `block` began, reading the rest of it as the program
  // reads, then passes over what the program left unread of it. Meaningful
  // only while state() is reading afterwards: a failed read or a stop ends
  // the reader, and the line cut short is not a case.
  Outcome run_long_line(const Block& block) noexcept;

  State state() const noexcept { return state_; }
  // Input bytes of the lines handed out so far, their line feeds included.
  std::uint64_t consumed() const noexcept { return consumed_; }

 private:
  static long read_long(void* self, char* buffer, std::size_t size);
  bool refill() noexcept;
  bool stopping() noexcept;

  ReadInput read_;
  void* read_context_;
  char* scratch_;
  std::size_t capacity_;
  StopCheck stop_ = nullptr;
  void* stop_context_ = nullptr;
  State state_ = State::reading;
  bool source_ended_ = false;  // read gave 0: what is carried is all that is left
  std::size_t carried_ = 0;  // scratch_[0, carried_): bytes read, not yet in a block
  std::size_t scanned_ = 0;  // of those, the first ones hold no line feed
  std::uint64_t consumed_ = 0;
  // A long line's run: its head in the block, then scratch_[taken_, carried_).
  const char* head_ = nullptr;
  std::size_t head_size_ = 0;
  std::size_t head_taken_ = 0;
  std::size_t taken_ = 0;
  std::uint64_t line_read_ = 0;  // bytes the long line's run read from the source
  bool line_ended_ = false;
};

// A reader and its lines' running, for a caller that runs lines on its own
// thread a slice at a time (the page, between its messages).
class LineRun {
 public:
  // `buffer` and `scratch`: `capacity` bytes each, the caller's, as long as the run is used.
  LineRun(ReadInput read, void* read_context, char* buffer, char* scratch,
          std::size_t capacity) noexcept
      : reader_(read, read_context, scratch, capacity), buffer_(buffer) {}
  void set_stop(StopCheck stop, void* context) noexcept { reader_.set_stop(stop, context); }

  // Runs up to `max_lines` more lines, their results into `out` (result_line_room
  // bytes a line suffice); returns the bytes written, and their count in `lines`.
  std::size_t run(char* out, std::size_t max_lines, std::size_t& lines) noexcept;

  // True once every line has run, or the input failed or the run was stopped.
  bool done() const noexcept { return done_; }
  LineReader::State state() const noexcept { return reader_.state(); }
  const LineCounts& counts() const noexcept { return counts_; }

 private:
  LineReader reader_;
  char* buffer_;
  LineCounts counts_;
  bool done_ = false;
};

}  // namespace heron
