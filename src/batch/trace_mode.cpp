// --trace: each line's case traced by the library, as its readable table or
// as one JSON object (docs/explain.md has the fields).
#include <heron/trace.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "batch/escape.h"
#include "batch/exit_status.h"
#include "batch/line_modes.h"

namespace heron::batch {
namespace {

// A line that fills a batch (32 KiB without its line feed, or more) is not
// traced: only its start is at hand, and a trace of that would explain
// another case. Its result is the whole line's.
std::size_t put_untraced(const Outcome& streamed, char* out) {
  const std::string_view line = result_line(streamed);
  constexpr std::string_view note = "32 KiB or longer, not traced; its result: ";
  std::memcpy(out, note.data(), note.size());
  std::memcpy(out + note.size(), line.data(), line.size());
  return note.size() + line.size();
}

// A trace is about 5 KiB: each batch keeps one (its scratch), so that no case
// allocates and none zeroes it again.
static_assert(alignof(Trace) <= alignof(std::max_align_t));
void make_trace(void* at) {
  ::new (at) Trace;
}

std::size_t text_record(std::string_view input, const Outcome* streamed, char* out, void* scratch) {
  std::size_t n = put_shown_input(input, out);
  out[n++] = '\n';
  if (streamed != nullptr) {
    n += put_untraced(*streamed, out + n);
    out[n++] = '\n';
    out[n++] = '\0';
    return n;
  }
  Trace& trace = *static_cast<Trace*>(scratch);
  trace_case(input, trace);
  n += write_trace_text(trace, out + n, trace_text_room);
  out[n++] = '\0';
  return n;
}

// The record is the object's fields after "line_number": the input (as
// bytes: code points 0-255) and the library's object without its brace.
std::size_t json_record(std::string_view input, const Outcome* streamed, char* out, void* scratch) {
  std::size_t n = 0;
  const auto put = [&](std::string_view text) {
    std::memcpy(out + n, text.data(), text.size());
    n += text.size();
  };
  put("\"input\":\"");
  const std::size_t shown = input.size() < 1024 ? input.size() : 1024;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b == '"' || b == '\\') {
      out[n++] = '\\';
      out[n++] = static_cast<char>(b);
    } else if (b < 32 || b > 126) {
      n += static_cast<std::size_t>(std::snprintf(out + n, 7, "\\u%04X", b));
    } else {
      out[n++] = static_cast<char>(b);
    }
  }
  put("\",\"input_cut\":");
  put(shown < input.size() || streamed != nullptr ? "true," : "false,");
  if (streamed != nullptr) {
    // No trace: the status and result line of the whole line's run.
    const std::string_view line = result_line(*streamed);
    n += static_cast<std::size_t>(
        std::snprintf(out + n, 64, "\"traced\":false,\"status\":%d,", streamed->status));
    put("\"result_line\":\"");
    put(line);  // "s=..." or "Runtime error ...": nothing JSON escapes
    put("\"}");
    out[n++] = '\0';
    return n;
  }
  put("\"traced\":true,");
  Trace& trace = *static_cast<Trace*>(scratch);
  trace_case(input, trace);
  const std::size_t length = write_trace_json(trace, out + n, trace_json_room);
  // Without the opening brace: the sink writes it with the line number.
  std::memmove(out + n, out + n + 1, length - 1);
  n += length - 1;
  out[n++] = '\0';
  return n;
}

class TraceSink final : public RecordSink {
 public:
  explicit TraceSink(bool json) : json_(json) {}

  void take_record(std::uint64_t line, std::string_view record, std::string& out) override {
    if (json_) {
      out += "{\"line_number\":" + std::to_string(line) + ",";
      out += record;
      out += '\n';
    } else {
      if (line > 1) out += '\n';
      out += "line " + std::to_string(line) + ": ";
      out += record;
    }
  }

 private:
  bool json_;
};

}  // namespace

LineMode trace_mode(bool json) {
  LineMode mode;
  // A record is large; few lines a batch keep the batches small.
  mode.limits.batch_lines = 8;
  mode.limits.format = json ? json_record : text_record;
  mode.limits.scratch_room = sizeof(Trace);
  mode.limits.make_scratch = make_trace;
  mode.limits.result_room =
      (json ? trace_json_room + 6 * 1024 + 64 : trace_text_room) + shown_input_room + 64;
  mode.sink = std::make_unique<TraceSink>(json);
  return mode;
}

}  // namespace heron::batch
