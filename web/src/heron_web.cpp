#include "heron_web.h"

#include <emscripten.h>
#include <heron/heron.h>
#include <heron/trace.h>

#include <algorithm>
#include <cstring>
#include <string_view>

// The JavaScript side's source of input bytes: copies up to `size` bytes to
// `buffer` in the module's memory and returns the count; 0 at the end, -1 when
// reading failed. Synchronous (a worker reads a file with FileReaderSync).
EM_JS(long, heron_web_pull, (char* buffer, size_t size),
      { return Module.heronPull(buffer, size); });

namespace {

long pull_case_input(void*, char* buffer, std::size_t size) {
  return heron_web_pull(buffer, size);
}

heron_web_outcome outcome_record;

// Line mode's state. `input` holds the bytes read and not yet run from
// `start` to `fill`; it is also the longest line run from memory: a longer
// line is run as it is read, through the library's streaming entry.
constexpr std::size_t input_capacity = 256 * 1024;
char input[input_capacity];
std::size_t start = 0;
std::size_t fill = 0;
bool source_ended = false;
bool source_failed = false;
bool all_run = false;

char results[heron_web_lines_slice * heron::result_line_room];
std::size_t results_size = 0;
double counts[256];

// Moves what is left to the front and reads more behind it; false when the
// source has nothing more (ended or failed).
bool refill() {
  std::memmove(input, input + start, fill - start);
  fill -= start;
  start = 0;
  if (source_ended) return false;
  const long got = heron_web_pull(input + fill, input_capacity - fill);
  if (got <= 0) {
    source_ended = true;
    source_failed = got < 0;
    return false;
  }
  fill += static_cast<std::size_t>(got);
  return true;
}

void record(const heron::Outcome& outcome) {
  const std::string_view line = heron::result_line(outcome);
  std::memcpy(results + results_size, line.data(), line.size());
  results_size += line.size();
  results[results_size++] = '\n';
  counts[outcome.status & 0xFF] += 1;
}

// The long line's bytes for the program: up to (not including) its line
// feed, taken from the input buffer and, when that is used up, the source.
bool long_line_ended = false;

long read_long_line(void*, char* buffer, std::size_t size) {
  if (long_line_ended) return 0;
  if (start == fill && !refill()) {
    long_line_ended = true;
    return source_failed ? -1 : 0;
  }
  const std::size_t available = std::min(size, fill - start);
  const void* feed = std::memchr(input + start, '\n', available);
  const std::size_t count =
      feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - (input + start))
                      : available;
  std::memcpy(buffer, input + start, count);
  start += count;
  if (feed != nullptr) {
    ++start;
    long_line_ended = true;
  }
  return static_cast<long>(count);
}

// Runs the line that fills the whole buffer as it is read, then passes over
// what the program left unread of it. A line the source's failure cut short
// is not a case.
void run_long_line() {
  long_line_ended = false;
  const heron::Outcome outcome = heron::run_case(&read_long_line, nullptr);
  while (!long_line_ended) {
    const void* feed = std::memchr(input + start, '\n', fill - start);
    if (feed != nullptr) {
      start = static_cast<std::size_t>(static_cast<const char*>(feed) - input) + 1;
      long_line_ended = true;
    } else {
      start = fill;
      if (!refill()) long_line_ended = true;
    }
  }
  if (!source_failed) record(outcome);
}

// Explain's state: apart from line mode's, so that a trace between two
// slices of a many-cases run leaves that run's buffer alone.
char trace_input[heron_web_trace_input_room];
heron::Trace trace;
char trace_text[heron::trace_text_room];
char trace_json[heron::trace_json_room];
std::size_t trace_text_size = 0;
std::size_t trace_json_size = 0;

}  // namespace

extern "C" {

const heron_web_outcome* heron_web_run_case(void) {
  const heron::Outcome outcome = heron::run_case(&pull_case_input, nullptr);
  outcome_record.status = outcome.status;
  outcome_record.output_written = outcome.output_written ? 1 : 0;
  outcome_record.report_size = static_cast<uint32_t>(outcome.report_size);
  outcome_record.output_size = static_cast<uint32_t>(outcome.output_size);
  std::memcpy(outcome_record.report, outcome.report, sizeof outcome_record.report);
  std::memcpy(outcome_record.output, outcome.output, sizeof outcome_record.output);
  return &outcome_record;
}

void heron_web_lines_begin(void) {
  start = fill = results_size = 0;
  source_ended = source_failed = all_run = false;
  std::fill(std::begin(counts), std::end(counts), 0.0);
}

uint32_t heron_web_lines_run(uint32_t max_cases) {
  results_size = 0;
  max_cases = std::min<uint32_t>(max_cases, heron_web_lines_slice);
  uint32_t ran = 0;
  while (ran < max_cases && !all_run) {
    const void* feed = std::memchr(input + start, '\n', fill - start);
    if (feed != nullptr) {
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(feed) - input);
      record(heron::run_case(std::string_view(input + start, end - start)));
      start = end + 1;
      ++ran;
    } else if (source_ended) {
      // The last line is a case without its line feed, unless the source
      // failed before it ended.
      if (start < fill && !source_failed) {
        record(heron::run_case(std::string_view(input + start, fill - start)));
        ++ran;
      }
      start = fill;
      all_run = true;
    } else if (start == 0 && fill == input_capacity) {
      run_long_line();
      if (!source_failed) ++ran;
    } else {
      refill();
    }
  }
  return ran;
}

int32_t heron_web_trace_case(void) {
  trace_text_size = trace_json_size = 0;
  std::size_t size = 0;
  for (;;) {
    // Once the buffer is full, one byte more (into a scratch byte) tells a
    // longer input from one of exactly that size.
    char extra;
    const bool full = size == sizeof trace_input;
    const long got = full ? heron_web_pull(&extra, 1)
                          : heron_web_pull(trace_input + size, sizeof trace_input - size);
    if (got < 0) return -1;
    if (got == 0) break;
    if (full) return 0;
    size += static_cast<std::size_t>(got);
  }
  heron::trace_case(std::string_view(trace_input, size), trace);
  trace_text_size = heron::write_trace_text(trace, trace_text, sizeof trace_text);
  trace_json_size = heron::write_trace_json(trace, trace_json, sizeof trace_json);
  return 1;
}
const char* heron_web_trace_text(void) {
  return trace_text;
}
uint32_t heron_web_trace_text_size(void) {
  return static_cast<uint32_t>(trace_text_size);
}
const char* heron_web_trace_json(void) {
  return trace_json;
}
uint32_t heron_web_trace_json_size(void) {
  return static_cast<uint32_t>(trace_json_size);
}

const char* heron_web_lines_results(void) {
  return results;
}
uint32_t heron_web_lines_results_size(void) {
  return static_cast<uint32_t>(results_size);
}
int32_t heron_web_lines_state(void) {
  return source_failed ? 2 : all_run ? 1 : 0;
}
const double* heron_web_lines_counts(void) {
  return counts;
}
const char* heron_web_version(void) {
  return heron::version();
}

}  // extern "C"
