// --expect: each line's result against the same line of a file of expected
// results (heron-batch's own output), printing the lines that differ.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "batch/escape.h"
#include "batch/exit_status.h"
#include "batch/line_modes.h"
#include "batch/system.h"

namespace heron::batch {
namespace {

// The record: heron's result line, a tab, the input as shown (escaped, cut).
std::size_t expect_record(std::string_view input, const Outcome* streamed, char* out,
                          void* /*scratch*/) {
  const Outcome outcome = streamed != nullptr ? *streamed : run_case(input);
  const std::string_view result = result_line(outcome);
  std::memcpy(out, result.data(), result.size());
  std::size_t n = result.size();
  out[n++] = '\t';
  n += put_shown_input(input, out + n);
  out[n++] = '\0';
  return n;
}

// The expected file, a line at a time, in bounded memory: a line longer than
// any result is kept as its start (it differs anyway).
class ExpectedLines {
 public:
  ExpectedLines(int descriptor, Target target)
      : descriptor_(descriptor), target_(std::move(target)) {}

  // The next line without its LF; false at the end (or after a failure).
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (taken_ == filled_ && !refill()) return any;
      any = true;
      const char* start = buffer_.get() + taken_;
      const void* feed = std::memchr(start, '\n', filled_ - taken_);
      const std::size_t count =
          feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start)
               : filled_ - taken_;
      if (line.size() < longest) line.append(start, std::min(count, longest - line.size()));
      taken_ += count;
      if (feed) {
        ++taken_;
        return true;
      }
    }
  }

  [[nodiscard]] const std::optional<Failure>& failure() const { return failure_; }

 private:
  static constexpr std::size_t longest = 256;
  static constexpr std::size_t size = 64 * 1024;

  bool refill() {
    if (ended_) return false;
    int error = 0;
    const long got = sys::read_some(descriptor_, buffer_.get(), size, error);
    taken_ = 0;
    filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (got < 0) {
      failure_ = Failure::reading(target_, error);
    }
    if (got <= 0) ended_ = true;
    return got > 0;
  }

  int descriptor_;
  Target target_;
  std::unique_ptr<char[]> buffer_{new char[size]};
  std::size_t taken_ = 0, filled_ = 0;
  bool ended_ = false;
  std::optional<Failure> failure_;
};

class ExpectSink final : public RecordSink {
 public:
  ExpectSink(int descriptor, Target target) : expected_(descriptor, std::move(target)) {}

  bool differed() const override { return differ_ + no_expected_ != 0; }

  void take_record(std::uint64_t line, std::string_view record, std::string& out) override {
    const std::size_t tab = record.find('\t');
    const std::string_view result = record.substr(0, tab), input = record.substr(tab + 1);
    const bool present = expected_.next(expected_line_);
    if (present && expected_line_ == result) {
      ++same_;
      return;
    }
    out += "line " + std::to_string(line) + "\tinput " + std::string(input) + "\texpected ";
    if (present) {
      ++differ_;
      append_quoted(out, expected_line_);
    } else {
      ++no_expected_;
      out += "none";
    }
    out += "\theron ";
    append_quoted(out, result);
    out += '\n';
  }

  std::optional<Failure> finish(std::string& out, int& status) override {
    // Expected lines past the last input line: each is reported.
    while (expected_.next(expected_line_)) {
      ++no_input_;
      out += "line " + std::to_string(lines() + no_input_) + "\tinput none\texpected ";
      append_quoted(out, expected_line_);
      out += "\theron none\n";
    }
    out += "lines: " + std::to_string(lines()) + "\n";
    out += "same: " + std::to_string(same_) + "\n";
    out += "differ: " + std::to_string(differ_ + no_expected_ + no_input_) + "\n";
    if (differ_ != 0) out += "  other result: " + std::to_string(differ_) + "\n";
    if (no_expected_ != 0) out += "  no expected line: " + std::to_string(no_expected_) + "\n";
    if (no_input_ != 0) out += "  no input line: " + std::to_string(no_input_) + "\n";
    status = differ_ + no_expected_ + no_input_ != 0 ? exit_differ : exit_done;
    return expected_.failure();
  }

 private:
  ExpectedLines expected_;
  std::string expected_line_;
  std::uint64_t same_ = 0, differ_ = 0, no_expected_ = 0, no_input_ = 0;
};

}  // namespace

LineMode expect_mode(int expected, Target target) {
  LineMode mode;
  mode.limits.format = expect_record;
  mode.limits.result_room = result_line_room + shown_input_room + 2;
  mode.sink = std::make_unique<ExpectSink>(expected, std::move(target));
  return mode;
}

}  // namespace heron::batch
