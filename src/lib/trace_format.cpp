// A trace as text for a reader (one screen) and as one JSON object, written
// into a caller's buffer: heron-batch and the Python module print the same.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "heron/escape.h"
#include "heron/trace.h"

namespace heron {
namespace {

// Appends to a fixed buffer; what does not fit is dropped, the NUL kept.
class Writer {
 public:
  // A buffer of size zero is never touched; any other buffer holds a valid empty string from the
  // start, so the caller gets a string even when nothing at all fits.
  Writer(char* out, std::size_t size) : out_(out), size_(size) {
    if (size_ != 0) out_[0] = '\0';
  }
  void put(std::string_view text) {
    for (const char c : text) put(c);
  }
  void put(char c) {
    // One byte is always kept for the NUL: with size 4, three characters are kept and the rest
    // dropped. length_ counts only kept characters, so length() reports what was written, not what
    // was asked.
    if (length_ + 1 < size_) {
      out_[length_++] = c;
      out_[length_] = '\0';
    }
  }
  // No %zu: the Windows C library's printf, which the compiler checks the
  // patterns against there, does not know it.
  [[gnu::format(printf, 2, 3)]] void format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    // vsnprintf returns the length it would have written, so a text longer than 511 characters is
    // cut to what the local buffer holds, and a zero or negative result (empty text or error) puts
    // nothing.
    const int n = std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    if (n > 0)
      put(std::string_view(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1));
  }
  // Spaces up to `column` of the current line (at least one).
  void pad_to(std::size_t column) {
    // The current line starts after the last newline written. The do-while puts one space even
    // when the line is already past `column`, and stopping at a full buffer keeps the loop from
    // running forever.
    std::size_t line_start = length_;
    while (line_start > 0 && out_[line_start - 1] != '\n') --line_start;
    do put(' ');
    while (length_ - line_start < column && length_ + 1 < size_);
  }
  std::size_t length() const { return length_; }

 private:
  char* out_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// Bytes in double quotes, escaped (heron/escape.h), at most `room`
// characters between the quotes: a longer text is cut, and ".." follows the
// closing quote.
void put_quoted(Writer& w, std::string_view bytes, std::size_t room = 256) {
  // The cap of 256 in the call below keeps the quoted text, its two quotes and the ".." that may
  // follow within these 260 characters.
  char text[256 + 4];
  w.put(std::string_view(text, quote(bytes, text, room < 256 ? room : 256)));
}

// A JSON string of bytes, each byte the code point of the same number
// (Latin-1), so that every input byte survives.
void put_json_string(Writer& w, std::string_view bytes) {
  w.put('"');
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      w.put('\\');
      w.put(c);
    } else if (b < 32 || b > 126) {
      w.format("\\u%04X", b);
    } else {
      w.put(c);
    }
  }
  w.put('"');
}

void put_hex(Writer& w, Extended80 v) {
  // Four hex digits of sign and exponent, then sixteen of the significand, with no separator.
  w.format("%04X%016llX", v.sign_exponent, static_cast<unsigned long long>(v.significand));
}

std::string_view digits(Extended80 v, char (&text)[number_text_room]) {
  return {text, format_extended(v, text, sizeof text)};
}

std::string_view shortest(std::uint64_t bits, char (&text)[number_text_room]) {
  return {text, format_double(bits, text, sizeof text)};
}

// Bit 63 of an extended significand is explicit, so a normal double gains its hidden bit (1 << 52)
// and is shifted 11 left. The exponent is rebiased from 1023 to 16383: 1.0 becomes significand
// 0x8000000000000000, exponent 0x3FFF.
Extended80 widened(std::uint64_t bits) {
  // A double's value as an extended one, for the same digits as the others.
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
  Extended80 e;
  if (field == 0x7FF) {
    // Infinity keeps only the integer bit; a NaN gets the integer and quiet bits with its fraction
    // above them, so every NaN comes out quiet.
    e = {fraction == 0 ? 0x8000000000000000ull : 0xC000000000000000ull | (fraction << 11), 0x7FFF};
  } else if (field == 0) {
    if (fraction == 0) return {0, static_cast<std::uint16_t>(negative ? 0x8000 : 0)};
    // A subnormal has the exponent of field 1; it is shifted until bit 52 is set, one exponent
    // lower for each shift, so the result is normalised.
    int exponent = 1 - 1023 + 16383;
    while ((fraction & (1ull << 52)) == 0) {
      fraction <<= 1;
      --exponent;
    }
    e = {fraction << 11, static_cast<std::uint16_t>(exponent)};
  } else {
    e = {(fraction | (1ull << 52)) << 11, static_cast<std::uint16_t>(field - 1023 + 16383)};
  }
  if (negative) e.sign_exponent |= 0x8000;
  return e;
}

// Both tables follow status-word bits 0 to 5 in order; the text and JSON forms read them with the
// same bit index.
constexpr const char* flag_names[] = {"invalid",  "denormal",  "zero_divide",
                                      "overflow", "underflow", "inexact"};
constexpr char flag_letters[] = "IDZOUP";

// The formula's operations as written, by their place in the path.
const char* expression(std::size_t index) {
  // One entry per place in the 19-step path; reads, stores and the render have empty entries
  // because their lines show the variable instead.
  static const char* const forms[] = {
      "",      "",    "",      "",          "",      "",          "a + b", "+ c", "/ 2", "",
      "p - a", "* p", "p - b", "* (p - b)", "p - c", "* (p - c)", "sqrt",  "",    ""};
  return index < std::size(forms) ? forms[index] : "";
}

void put_text_step(Writer& w, const Trace& trace, std::size_t index) {
  const TraceStep& s = trace.steps[index];
  char text[number_text_room];
  // Step index two wide, then the step's name left-aligned in eleven columns.
  w.format("%2lu  %-11s ", static_cast<unsigned long>(index), step_name(s.kind));
  switch (s.kind) {
    case StepKind::read: {
      // A long token is cut for the screen; JSON has it whole.
      w.put(s.variable);
      w.put(' ');
      put_quoted(w, trace.token(s), 12);
      break;
    }
    case StepKind::store:
    case StepKind::render:
      w.put(s.variable);
      break;
    default:
      w.put(expression(index));
  }
  // Column 34 lines the values up under the header's "80-bit value" heading.
  w.pad_to(34);
  // A step not completed is the one where the run faulted, so it has no result to show.
  if (!s.completed) {
    w.put("fault: the run ends here");
  } else if (s.kind == StepKind::store) {
    w.format("    %016llX ", static_cast<unsigned long long>(s.stored));
    w.put(shortest(s.stored, text));
  } else if (s.kind == StepKind::render) {
    put_quoted(w, s.text_view());
  } else {
    put_hex(w, s.result);
    w.put(' ');
    w.put(digits(s.result, text));
    if (s.kind == StepKind::read && s.io_result != 0) w.format("  I/O %u", s.io_result);
  }
  if (s.flags != 0) {
    w.pad_to(84);
    // Only bits 0 to 5 are printed, one letter each, so other status-word bits never appear.
    for (int bit = 0; bit < 6; ++bit)
      if (s.flags & (1 << bit)) w.put(flag_letters[bit]);
  }
  // A port is marked only at its first departure, where it first differs from the program.
  const bool double_leaves = trace.double_port.first_departure == index;
  const bool wide_leaves = trace.long_double_port.first_departure == index;
  if (double_leaves || wide_leaves) {
    w.pad_to(91);
    w.put(double_leaves && wide_leaves ? "<- both ports"
          : double_leaves              ? "<- double"
                                       : "<- long double");
  }
  w.put('\n');
}

void put_port_line(Writer& w, const char* name, const PortSummary& port) {
  w.put(name);
  // An area printed in full can run to 300 digits: the screen shows its start.
  put_quoted(w, port.line_view(), 28);
  // PortSummary::none means the port matched the program at every step.
  if (port.first_departure == PortSummary::none) {
    w.put("  same path");
  } else {
    w.format("  leaves at step %lu", static_cast<unsigned long>(port.first_departure));
  }
  if (!port.same_line) w.put(", other text");
  w.put('\n');
}

void put_json_value(Writer& w, Extended80 v) {
  char text[number_text_room];
  w.put("{\"hex\":\"");
  put_hex(w, v);
  w.put("\",\"digits\":\"");
  w.put(digits(v, text));
  w.put("\"}");
}

void put_json_port(Writer& w, const PortValue& port, bool double_port) {
  char text[number_text_room];
  const std::size_t n = format_port_value(port.value, double_port, text, sizeof text);
  w.put("{\"value\":\"");
  w.put(std::string_view(text, n));
  w.format("\",\"same\":%s}", port.same ? "true" : "false");
}

void put_json_summary(Writer& w, const PortSummary& port) {
  w.put("{\"line\":");
  put_json_string(w, port.line_view());
  if (port.first_departure == PortSummary::none) {
    w.put(",\"first_departure\":null");
  } else {
    w.format(",\"first_departure\":%lu", static_cast<unsigned long>(port.first_departure));
  }
  w.format(",\"same_line\":%s}", port.same_line ? "true" : "false");
}

}  // namespace

// The header's pads (16, 34, 84) match the columns put_text_step pads to. The returned length is
// what was kept, and may be short of the whole text when `size` is too small.
std::size_t write_trace_text(const Trace& trace, char* out, std::size_t size) noexcept {
  Writer w(out, size);
  w.put(" #  step");
  w.pad_to(16);
  w.put("of");
  w.pad_to(34);
  w.put("80-bit value (hex, 21 digits), or double stored");
  w.pad_to(84);
  w.put("flags  ports\n");
  for (std::size_t i = 0; i < trace.step_count; ++i) put_text_step(w, trace, i);
  w.format("end  status %d  ", trace.outcome.status);
  if (trace.outcome.report_size != 0) {
    w.put("report ");
    put_quoted(w, trace.outcome.report_bytes());
  }
  // output_written false means the program never opened output.txt, which differs from opening it
  // and writing nothing.
  if (trace.outcome.output_written) {
    w.put("output.txt ");
    put_quoted(w, trace.outcome.output_bytes());
  } else {
    w.put("  output.txt untouched");
  }
  w.put('\n');
  put_port_line(w, "double port      (strtod, %.2f):   ", trace.double_port);
  put_port_line(w, "long double port (strtold, %.2Lf): ", trace.long_double_port);
  return w.length();
}

// Every step carries both ports' values, even a faulted one; operands appear only when
// operand_count is nonzero, and results only for completed steps.
std::size_t write_trace_json(const Trace& trace, char* out, std::size_t size) noexcept {
  Writer w(out, size);
  char text[number_text_room];
  w.format("{\"status\":%d,\"report\":", trace.outcome.status);
  put_json_string(w, trace.outcome.report_bytes());
  w.put(",\"output\":");
  if (trace.outcome.output_written) {
    put_json_string(w, trace.outcome.output_bytes());
  } else {
    w.put("null");
  }
  w.put(",\"result_line\":");
  put_json_string(w, result_line(trace.outcome));
  w.put(",\"steps\":[");
  for (std::size_t i = 0; i < trace.step_count; ++i) {
    const TraceStep& s = trace.steps[i];
    if (i != 0) w.put(',');
    w.format("{\"step\":\"%s\"", step_name(s.kind));
    // A variable of 0 marks a step without one, and the key is then left out.
    if (s.variable != 0) w.format(",\"variable\":\"%c\"", s.variable);
    w.format(",\"completed\":%s,\"flags\":[", s.completed ? "true" : "false");
    bool first = true;
    for (int bit = 0; bit < 6; ++bit) {
      if ((s.flags & (1 << bit)) == 0) continue;
      w.format("%s\"%s\"", first ? "" : ",", flag_names[bit]);
      first = false;
    }
    w.put(']');
    if (s.operand_count != 0) {
      w.put(",\"operands\":[");
      for (int k = 0; k < s.operand_count; ++k) {
        if (k != 0) w.put(',');
        put_json_value(w, s.operands[k]);
      }
      w.put(']');
    }
    if (s.completed) {
      switch (s.kind) {
        case StepKind::read:
          w.put(",\"token\":");
          put_json_string(w, trace.token(s));
          // The offset is cast to unsigned long long because %zu is not used in these patterns.
          w.format(",\"token_offset\":%llu,\"io_result\":%u,\"result\":",
                   static_cast<unsigned long long>(s.token_offset),
                   s.io_result);
          put_json_value(w, s.result);
          break;
        case StepKind::store:
          w.format(",\"stored\":{\"hex\":\"%016llX\",\"shortest\":\"",
                   static_cast<unsigned long long>(s.stored));
          w.put(shortest(s.stored, text));
          w.put("\",\"digits\":\"");
          // The stored double is widened so that its digits come from format_extended like every
          // other value's.
          w.put(digits(widened(s.stored), text));
          w.put("\"}");
          break;
        case StepKind::render:
          w.put(",\"text\":");
          put_json_string(w, s.text_view());
          break;
        default:
          w.put(",\"result\":");
          put_json_value(w, s.result);
      }
    }
    w.put(",\"double_port\":");
    put_json_port(w, s.double_port, true);
    w.put(",\"long_double_port\":");
    put_json_port(w, s.long_double_port, false);
    w.put('}');
  }
  w.put("],\"double_port\":");
  put_json_summary(w, trace.double_port);
  w.put(",\"long_double_port\":");
  put_json_summary(w, trace.long_double_port);
  w.put('}');
  return w.length();
}

}  // namespace heron
