#include "heron_web.h"

#include <emscripten.h>
#include <heron/escape.h>
#include <heron/heron.h>
#include <heron/lines.h>
#include <heron/trace.h>

#include <algorithm>
#include <cstring>
#include <optional>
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

// Line mode: one run at a time, a value made afresh by each
// heron_web_lines_begin (nothing of one run reaches the next). Its buffer is
// also the longest line run from memory: a longer line is run as it is read.
constexpr std::size_t input_capacity = 256 * 1024;
struct LinesRun {
  char input[input_capacity];
  char scratch[input_capacity];
  char results[heron_web_lines_slice * heron::result_line_room];
  std::size_t results_size = 0;
  double counts[256] = {};  // the run's counts as JavaScript reads them
  std::optional<heron::LineRun> run;
};
LinesRun lines;

// Escape: bytes JavaScript writes into `in`, escaped into `out`.
char escape_in[heron_web_escape_room];
char escape_out[heron_web_escape_room * heron::escape_growth];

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
  lines.results_size = 0;
  lines.run.emplace(&pull_case_input, nullptr, lines.input, lines.scratch, input_capacity);
}

uint32_t heron_web_lines_run(uint32_t max_cases) {
  lines.results_size = 0;
  if (!lines.run) return 0;
  std::size_t ran = 0;
  lines.results_size =
      lines.run->run(lines.results, std::min<uint32_t>(max_cases, heron_web_lines_slice), ran);
  return static_cast<uint32_t>(ran);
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
  return lines.results;
}
uint32_t heron_web_lines_results_size(void) {
  return static_cast<uint32_t>(lines.results_size);
}
int32_t heron_web_lines_state(void) {
  if (!lines.run || !lines.run->done()) return 0;
  return lines.run->state() == heron::LineReader::State::failed ? 2 : 1;
}
const double* heron_web_lines_counts(void) {
  for (std::size_t i = 0; i < 256; ++i) {
    lines.counts[i] = lines.run ? static_cast<double>(lines.run->counts().by_status[i]) : 0.0;
  }
  return lines.counts;
}

char* heron_web_escape_input(void) {
  return escape_in;
}
uint32_t heron_web_escape(uint32_t size) {
  const std::string_view text(escape_in, std::min<std::size_t>(size, sizeof escape_in));
  return static_cast<uint32_t>(heron::escape(text, escape_out, sizeof escape_out).written);
}
const char* heron_web_escaped(void) {
  return escape_out;
}

const char* heron_web_version(void) {
  return heron::version();
}

}  // extern "C"
