// The line runner (heron/lines.h): the one place lines are split, carried
// from one buffer to the next, and streamed when too long for a buffer.
#include <heron/heron.h>
#include <heron/lines.h>

#include <algorithm>
#include <cstring>

namespace heron {
namespace {

// Counts line feeds in p[0, n) until `want` of them, a block of 64 bytes at a
// time (a loop the compiler vectorises: a call of memchr for each short line
// costs more); returns how many it found (at most `want`) and sets `end` past
// the last one found (untouched when none).
std::size_t find_feeds(const char* p, std::size_t n, std::size_t want, std::size_t& end) {
  constexpr std::size_t block = 64;
  std::size_t found = 0;
  std::size_t i = 0;
  std::size_t last_block = n;  // the last whole block counted that held a feed
  for (; i + block <= n; i += block) {
    unsigned feeds = 0;
    for (std::size_t j = 0; j < block; ++j) feeds += p[i + j] == '\n' ? 1u : 0u;
    if (found + feeds >= want) break;  // the feed wanted is in this block
    if (feeds != 0) last_block = i;
    found += feeds;
  }
  bool ended_here = false;
  for (; i < n && found < want; ++i) {
    if (p[i] == '\n') {
      ++found;
      end = i + 1;
      ended_here = true;
    }
  }
  if (!ended_here && last_block != n) {
    std::size_t at = last_block + block;
    while (p[at - 1] != '\n') --at;
    end = at;
  }
  return found;
}

}  // namespace

std::size_t run_lines(std::string_view lines, char* out, const LineFormat& format,
                      LineCounts* counts) noexcept {
  std::size_t written = 0;
  const char* at = lines.data();
  const char* const end = at + lines.size();
  while (at < end) {
    const auto* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* line_end = feed != nullptr ? feed : end;
    const std::string_view line(at, static_cast<std::size_t>(line_end - at));
    if (format.put != nullptr) {
      written += format.put(format.context, line, nullptr, out + written);
    } else {
      const Outcome outcome = run_case(line);
      written += put_result_line(outcome, out + written);
      if (counts != nullptr) counts->add(outcome);
    }
    at = feed != nullptr ? feed + 1 : end;
  }
  return written;
}

LineReader::LineReader(ReadInput read, void* read_context, char* scratch,
                       std::size_t capacity) noexcept
    : read_(read), read_context_(read_context), scratch_(scratch), capacity_(capacity) {}

bool LineReader::stopping() noexcept {
  if (stop_ == nullptr || !stop_(stop_context_)) return false;
  state_ = State::stopped;
  return true;
}

LineReader::Block LineReader::fill(char* buffer, std::size_t max_lines) noexcept {
  if (state_ != State::reading) return {};
  max_lines = std::max<std::size_t>(max_lines, 1);
  std::memcpy(buffer, scratch_, carried_);
  std::size_t filled = carried_;
  std::size_t scanned = scanned_;
  std::size_t lines_end = 0;  // the end of the last whole line
  std::size_t count = 0;
  bool short_read = false;
  for (;;) {
    if (count < max_lines && scanned < filled) {
      std::size_t end = 0;
      const std::size_t found = find_feeds(buffer + scanned, filled - scanned, max_lines - count, end);
      if (found != 0) lines_end = scanned + end;
      count += found;
      scanned = count == max_lines ? lines_end : filled;
    }
    if (count == max_lines || (short_read && count > 0)) break;
    if (source_ended_) {
      // The last line needs no line feed.
      if (lines_end < filled) {
        lines_end = scanned = filled;
        ++count;
      }
      break;
    }
    if (filled == capacity_) {
      if (count > 0) break;
      // One line fills the buffer: it is run as it is read (run_long_line).
      carried_ = scanned_ = 0;
      return {std::string_view(buffer, filled), 0, true};
    }
    if (stopping()) return {};
    const std::size_t room = capacity_ - filled;
    const long got = read_ != nullptr ? read_(read_context_, buffer + filled, room) : 0;
    if (got < 0) {
      // The whole lines read before go out; the line cut short is not a case.
      state_ = State::failed;
      filled = scanned = lines_end;
      break;
    }
    if (got == 0) {
      source_ended_ = true;
      continue;
    }
    filled += static_cast<std::size_t>(got);
    // A short read: the input comes slower than it runs, so what is whole
    // goes out now rather than when the buffer is full.
    short_read = static_cast<std::size_t>(got) < room;
  }
  carried_ = filled - lines_end;
  scanned_ = scanned - lines_end;
  std::memcpy(scratch_, buffer + lines_end, carried_);
  consumed_ += lines_end;
  if (state_ == State::reading && source_ended_ && carried_ == 0) state_ = State::ended;
  return {std::string_view(buffer, lines_end), count, false};
}

bool LineReader::refill() noexcept {
  if (source_ended_ || stopping()) return false;
  const long got = read_ != nullptr ? read_(read_context_, scratch_, capacity_) : 0;
  taken_ = carried_ = 0;
  if (got <= 0) {
    source_ended_ = true;
    if (got < 0) state_ = State::failed;
    return false;
  }
  carried_ = static_cast<std::size_t>(got);
  line_read_ += carried_;
  return true;
}

long LineReader::read_long(void* self, char* buffer, std::size_t size) {
  LineReader& r = *static_cast<LineReader*>(self);
  if (r.line_ended_) return 0;
  if (r.stopping()) {
    r.line_ended_ = true;
    return -1;
  }
  if (r.head_taken_ < r.head_size_) {
    const std::size_t count = std::min(size, r.head_size_ - r.head_taken_);
    std::memcpy(buffer, r.head_ + r.head_taken_, count);
    r.head_taken_ += count;
    return static_cast<long>(count);
  }
  if (r.taken_ == r.carried_ && !r.refill()) {
    r.line_ended_ = true;
    return r.state_ == State::reading ? 0 : -1;
  }
  const char* start = r.scratch_ + r.taken_;
  const std::size_t available = std::min(size, r.carried_ - r.taken_);
  const void* feed = std::memchr(start, '\n', available);
  const std::size_t count =
      feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : available;
  std::memcpy(buffer, start, count);
  r.taken_ += count;
  if (feed != nullptr) {
    ++r.taken_;
    r.line_ended_ = true;
  }
  return static_cast<long>(count);
}

Outcome LineReader::run_long_line(const Block& block) noexcept {
  head_ = block.lines.data();
  head_size_ = block.lines.size();
  head_taken_ = taken_ = carried_ = scanned_ = 0;
  line_read_ = 0;
  line_ended_ = false;
  const Outcome outcome = run_case(&LineReader::read_long, this);
  // What the program left unread of the line.
  while (!line_ended_ && state_ == State::reading) {
    if (taken_ == carried_ && !refill()) break;
    if (stopping()) break;
    const char* start = scratch_ + taken_;
    const void* feed = std::memchr(start, '\n', carried_ - taken_);
    if (feed != nullptr) {
      taken_ = static_cast<std::size_t>(static_cast<const char*>(feed) - scratch_) + 1;
      line_ended_ = true;
    } else {
      taken_ = carried_;
    }
  }
  // What followed the line feed is carried into the next block.
  const std::size_t rest = carried_ - taken_;
  std::memmove(scratch_, scratch_ + taken_, rest);
  consumed_ += head_size_ + line_read_ - rest;
  carried_ = rest;
  taken_ = 0;
  head_ = nullptr;
  if (state_ == State::failed || state_ == State::stopped) carried_ = 0;
  return outcome;
}

std::size_t LineRun::run(char* out, std::size_t max_lines, std::size_t& lines) noexcept {
  std::size_t written = 0;
  lines = 0;
  while (lines < max_lines && !done_) {
    const LineReader::Block block = reader_.fill(buffer_, max_lines - lines);
    if (block.long_line) {
      const Outcome outcome = reader_.run_long_line(block);
      if (reader_.state() != LineReader::State::reading) {
        done_ = true;  // cut short by a failed read or a stop: not a case
        break;
      }
      written += put_result_line(outcome, out + written);
      counts_.add(outcome);
      ++lines;
      continue;
    }
    written += run_lines(block.lines, out + written, {}, &counts_);
    lines += block.count;
    done_ = reader_.state() != LineReader::State::reading;
  }
  return written;
}

}  // namespace heron
