// The line modes that print something other than each case's result line:
// --trace (each case's trace) and --expect (the lines whose result differs
// from an expected file). The line engine runs a mode's CaseFormat on each
// line, in parallel; the mode's RecordSink then turns the records, in input
// order, into what is printed, and says at the end how the run went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/exit_status.h"
#include "batch/failure.h"
#include "batch/line_engine.h"

namespace heron::batch {

// Each record ends with a NUL; line numbers count every input's lines, from 1.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // The text to print for consecutive records, appended to `out`.
  void take(std::string_view records, std::string& out) {
    while (!records.empty()) {
      const std::size_t end = records.find('\0');
      take_record(++lines_, records.substr(0, end), out);
      records.remove_prefix(end == std::string_view::npos ? records.size() : end + 1);
    }
  }
  // After the last record: the closing text (appended to `out`) and the exit
  // status: exit_done, or exit_differ when something differed. A failure to
  // read the mode's own file is returned instead.
  [[nodiscard]] virtual std::optional<Failure> finish(std::string& /*out*/, int& status) {
    status = exit_done;
    return std::nullopt;
  }
  // Whether a record taken so far differed: the run's status stays
  // exit_differ even when its output fails before finish().
  [[nodiscard]] virtual bool differed() const { return false; }

 protected:
  // The record of input line `line`.
  virtual void take_record(std::uint64_t line, std::string_view record, std::string& out) = 0;
  [[nodiscard]] std::uint64_t lines() const { return lines_; }

 private:
  std::uint64_t lines_ = 0;
};

struct LineMode {
  LineLimits limits;
  std::unique_ptr<RecordSink> sink;
};

// --trace: the readable trace, or with `json` one JSON object a line.
[[nodiscard]] LineMode trace_mode(bool json);
// --expect: `expected` opened for reading by the caller (its descriptor, kept
// open by the caller until the run ends), named by `target` in messages.
[[nodiscard]] LineMode expect_mode(int expected, Target target);

}  // namespace heron::batch
