// The C entry points the WebAssembly module exports to its JavaScript side
// (the page's worker and the npm package): one case, and heron-batch's line
// mode over bytes that JavaScript hands over on demand.
//
// Input always arrives through heron_web_pull, a function the JavaScript side
// provides: the module asks for bytes as the program reads them, so a case or
// a file of lines of any length runs in the same fixed memory. Nothing here
// allocates; every buffer is static and the module runs one thing at a time;
// a many-cases run is a value that heron_web_lines_begin makes afresh.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One case's outcome, laid out for JavaScript to read from the module's memory.
struct heron_web_outcome {
  int32_t status;          // exit status, 0..255
  int32_t output_written;  // 0: output.txt is left untouched
  uint32_t report_size;
  uint32_t output_size;
  char report[32];  // what heron prints, CR LF included
  char output[64];  // what output.txt holds, CR LF included
};

// Runs one case whose input.txt is what heron_web_pull supplies; returns its outcome.
const struct heron_web_outcome* heron_web_run_case(void);

// Line mode: starts a new run over what heron_web_pull supplies (every line one case).
void heron_web_lines_begin(void);
// Runs up to `max_cases` more cases (at most heron_web_lines_slice) and returns how many ran. Their
// result lines, each ended by LF, are at heron_web_lines_results() (heron_web_lines_results_size()
// bytes).
uint32_t heron_web_lines_run(uint32_t max_cases);
const char* heron_web_lines_results(void);
uint32_t heron_web_lines_results_size(void);
// 1 once every line has run; 2 when the source failed (the line cut short is not a case).
int32_t heron_web_lines_state(void);
// How many cases of this run ended with each exit status (0: success).
const double* heron_web_lines_counts(void);

// The most cases one heron_web_lines_run runs.
#define heron_web_lines_slice 16384

// Explain: traces one case whose input.txt is what heron_web_pull supplies, and
// writes the trace as its text table and as one JSON object (ASCII, no line
// end) into the module's static buffers. Returns 1, or 0 when the input is
// longer than heron_web_trace_input_room (not traced: the trace needs the
// whole input at hand), or -1 when the source failed.
int32_t heron_web_trace_case(void);
const char* heron_web_trace_text(void);
uint32_t heron_web_trace_text_size(void);
const char* heron_web_trace_json(void);
uint32_t heron_web_trace_json_size(void);

// The most bytes of input heron_web_trace_case traces.
#define heron_web_trace_input_room 65536

// Escape: the bytes of a name or an input, written by JavaScript at
// heron_web_escape_input() (at most heron_web_escape_room), escaped as
// heron-batch writes them (heron/escape.h); returns the size of the text at
// heron_web_escaped().
char* heron_web_escape_input(void);
uint32_t heron_web_escape(uint32_t size);
const char* heron_web_escaped(void);
#define heron_web_escape_room 65536

// The library's version, "MAJOR.MINOR.PATCH".
const char* heron_web_version(void);

#ifdef __cplusplus
}
#endif
