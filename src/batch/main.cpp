// heron-batch: heron over many cases in one process (see man heron-batch).
// The engines and sinks carry every failure here as a Failure value; main
// alone turns it into a message and picks the exit status.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/check_mode.h"
#include "batch/command_line.h"
#include "batch/escape.h"
#include "batch/exit_status.h"
#include "batch/failure.h"
#include "batch/line_engine.h"
#include "batch/line_modes.h"
#include "batch/progress.h"
#include "batch/report_line.h"
#include "batch/system.h"
#include "batch/tree_engine.h"
#include "batch/tree_walk.h"

namespace {

using namespace heron::batch;

void say(const std::string& message) {
  const std::string line = "heron-batch: " + message + "\n";
  int ignored = 0;
  static_cast<void>(sys::write_all(sys::standard_error, line.data(), line.size(), ignored));
}

// A file's name is quoted and escaped as in the report, so that a name with a
// line break or a terminal's control sequence cannot forge a message or reach
// the terminal; the standard streams are named in words.
std::string describe(const Failure& failure) {
  std::string text = failure.action == Failure::Action::read ? "cannot read " : "cannot write ";
  switch (failure.target.stream) {
    case Target::Stream::input:
      text += "standard input";
      break;
    case Target::Stream::output:
      text += "standard output";
      break;
    case Target::Stream::none:
      text += "'";
      append_escaped_name(text, failure.target.name);
      text += "'";
      break;
  }
  text += ": ";
  switch (failure.reason) {
    case Failure::Reason::system:
      text += sys::error_text(failure.system_error);
      break;
    case Failure::Reason::input_is_output:
      text += "input file is output file";
      break;
  }
  return text;
}

// Says what failed and gives the status the run ends with. Standard output
// closed by its reader (a pipe into `head`) is no failure: that reader wanted
// no more, so the run ends quietly.
int status_after(const Failure& failure) {
  const bool output_closed =
      failure.action == Failure::Action::write && failure.target.stream == Target::Stream::output &&
      failure.reason == Failure::Reason::system && failure.system_error == EPIPE;
  if (output_closed) return exit_output_closed;
  say(describe(failure));
  return exit_file_failure;
}

int worse(int status, int other) {
  return status > other ? status : other;
}

// `results_on_terminal`: line mode's results go to the same screen, where a
// progress line would be mixed with them.
Progress make_progress(bool results_on_terminal) {
  const bool draw = sys::is_terminal(sys::standard_error) && !results_on_terminal;
  return Progress(draw, Progress::Clock::now, [](std::string_view text) {
    int ignored = 0;
    static_cast<void>(sys::write_all(sys::standard_error, text.data(), text.size(), ignored));
  });
}

class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int descriptor, Target target, const sys::StopSignal* stop)
      : ByteSource(std::move(target)), descriptor_(descriptor), stop_(stop) {}
  long read(char* buffer, std::size_t size, int& error) override {
    return sys::read_some(descriptor_, buffer, size, error, stop_);
  }

 private:
  int descriptor_;
  const sys::StopSignal* stop_;
};

// Line mode's results on standard output. A failed write also wakes the
// reader, which may be waiting on a terminal or a pipe that never ends.
class OutputSink final : public ResultSink {
 public:
  // `records`: a line mode's own output made from each case's record (null:
  // the result lines as they are).
  OutputSink(Progress& progress, sys::StopSignal& stop, std::uint64_t input_size,
             RecordSink* records = nullptr)
      : progress_(progress), stop_(stop), input_size_(input_size), records_(records) {}

  std::optional<Failure> take(std::string_view lines, std::size_t cases,
                              std::uint64_t input_bytes) override {
    if (records_ != nullptr) {
      text_.clear();
      records_->take(lines, text_);
      lines = text_;
    }
    int error = 0;
    if (!sys::write_lines(sys::standard_output, lines.data(), lines.size(), error)) {
      stop_.raise();
      return Failure{Failure::Action::write, Target::standard_output(), Failure::Reason::system,
                     error};
    }
    cases_ += cases;
    progress_.update(
        cases_,
        input_size_ > 0 ? static_cast<double>(input_bytes) / static_cast<double>(input_size_) : -1);
    return std::nullopt;
  }

 private:
  Progress& progress_;
  sys::StopSignal& stop_;
  std::uint64_t input_size_;
  RecordSink* records_;
  std::string text_;  // reused from batch to batch
  std::uint64_t cases_ = 0;
};

// The size of the whole input when every part is a regular file, else 0.
std::uint64_t input_size(const Options& options) {
  std::uint64_t total = 0;
  for (const auto& name : options.operands) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) return 0;
    total += std::filesystem::file_size(name, error);
    if (error) return 0;
  }
  return options.operands.empty() ? 0 : total;
}

// --trace and --expect: the line mode whose records the sink turns into the
// output; none for plain line mode. A failure when EXPECTED cannot be opened.
std::optional<Failure> open_line_mode(const Options& options, std::optional<LineMode>& mode,
                                      int& expected) {
  if (options.trace) mode = trace_mode(options.json);
  if (options.expect.empty()) return std::nullopt;
  int error = 0;
  expected = sys::open_for_reading(options.expect.c_str(), error);
  if (expected < 0) {
    return Failure{Failure::Action::read, Target::file(options.expect), Failure::Reason::system,
                   error};
  }
  mode = expect_mode(expected, options.expect);
  return std::nullopt;
}

// The mode's closing text (--expect's summary) and the run's status: a
// failure's, else the mode's (exit_differ when a line differed).
int finish_line_mode(RecordSink& records, int status) {
  std::string closing;
  int mode_status = exit_done;
  const std::optional<Failure> failure = records.finish(closing, mode_status);
  int error = 0;
  if (!sys::write_all(sys::standard_output, closing.data(), closing.size(), error)) {
    return worse(status, status_after(Failure{Failure::Action::write, Target::standard_output(),
                                              Failure::Reason::system, error}));
  }
  if (failure) status = worse(status, status_after(*failure));
  return status != exit_done ? status : mode_status;
}

int run_lines(const Options& options) {
  std::optional<LineMode> mode;
  int expected = -1;
  if (auto failure = open_line_mode(options, mode, expected)) return status_after(*failure);
  Progress progress = make_progress(sys::is_terminal(sys::standard_output));
  sys::StopSignal stop;
  OutputSink sink(progress, stop, input_size(options), mode ? mode->sink.get() : nullptr);
  LineEngine engine(options.jobs, mode ? mode->limits : line_mode_limits(options.jobs), sink);
  // With one thread the reader writes the results itself: nothing to wake.
  const sys::StopSignal* wake = options.jobs > 1 ? &stop : nullptr;

  int status = exit_done;
  std::optional<Failure> output_failure;
  // False once the output has failed: nothing more can be written.
  const auto feed = [&](int descriptor, Target target) {
    if (sys::same_regular_file(descriptor, sys::standard_output)) {
      // Its results would be read again as cases, without end.
      status = worse(status, status_after(Failure{Failure::Action::read, std::move(target),
                                                  Failure::Reason::input_is_output, 0}));
      return true;
    }
    DescriptorSource source(descriptor, std::move(target), wake);
    std::optional<Failure> failure = engine.feed(source);
    if (!failure) return true;
    if (failure->action == Failure::Action::write) {
      output_failure = std::move(failure);
      return false;
    }
    status = worse(status, status_after(*failure));
    return true;
  };
  if (options.operands.empty()) {
    static_cast<void>(feed(sys::standard_input, Target::standard_input()));
  }
  for (const auto& name : options.operands) {
    if (name == "-") {
      if (!feed(sys::standard_input, Target::standard_input())) break;
      continue;
    }
    int error = 0;
    const int descriptor = sys::open_for_reading(name.c_str(), error);
    if (descriptor < 0) {
      status = worse(status, status_after(Failure{Failure::Action::read, Target::file(name),
                                                  Failure::Reason::system, error}));
      continue;
    }
    const bool go_on = feed(descriptor, Target::file(name));
    sys::close_descriptor(descriptor);
    if (!go_on) break;
  }
  std::optional<Failure> finished = engine.finish();
  if (!output_failure) output_failure = std::move(finished);
  progress.finish();
  if (output_failure) status = worse(status, status_after(*output_failure));
  if (mode && !output_failure) status = finish_line_mode(*mode->sink, status);
  if (expected >= 0) sys::close_descriptor(expected);
  return status;
}

// Counts the cases of the trees beside the run, so the progress line can say
// how much is left; only when that line is drawn.
std::int64_t count_cases(const Options& options, const std::atomic<bool>& cancel) {
  std::int64_t count = 0;
  TreeWalk walk;  // one walk for all tops, so a folder under two counts once, as it runs once
  for (const auto& top : options.operands) {
    static_cast<void>(walk.walk(
        top,
        [&](const CaseFolder&) {
          ++count;
          return !cancel;
        },
        [](std::string_view, std::error_code) {}));
  }
  return count;
}

// Tree mode's report, one line per case, and the progress line. A report
// that cannot be written is left as it is (cut back to whole lines) and the
// run goes on: the failure is said at the end, after the summary.
class ReportSink final : public CaseSink {
 public:
  ReportSink(int descriptor, std::string name, Progress& progress,
             const std::atomic<std::int64_t>& total)
      : descriptor_(descriptor), name_(std::move(name)), progress_(progress), total_(total) {}

  std::optional<Failure> take(std::string_view folder, int status,
                              std::string_view report) override {
    if (descriptor_ >= 0 && !failure_) {
      format_report_line(line_, folder, status, report);
      int error = 0;
      if (!sys::write_lines(descriptor_, line_.data(), line_.size(), error)) {
        failure_ =
            Failure{Failure::Action::write, Target::file(name_), Failure::Reason::system, error};
      }
    }
    const std::int64_t known = total_;
    ++done_;
    progress_.update(done_,
                     known > 0 ? static_cast<double>(done_) / static_cast<double>(known) : -1);
    return std::nullopt;
  }

  [[nodiscard]] const std::optional<Failure>& failure() const { return failure_; }

 private:
  int descriptor_;
  std::string name_;
  Progress& progress_;
  const std::atomic<std::int64_t>& total_;
  std::string line_;  // reused from case to case
  std::uint64_t done_ = 0;
  std::optional<Failure> failure_;
};

// --check --tree: the differing folders as they are found, then the summary.
int run_check(const Options& options) {
  Progress progress = make_progress(false);
  sys::StopSignal stop;
  OutputSink sink(progress, stop, 0);
  int status = exit_done;
  std::optional<Failure> output_failure;
  CheckSummary summary;
  {
    CheckEngine engine(options.jobs, sink);
    const auto walk_failed = [&](const Failure& failure) {
      status = worse(status, status_after(failure));
    };
    for (const auto& top : options.operands) {
      output_failure = engine.run(top, walk_failed);
      if (output_failure) break;
    }
    if (!output_failure) output_failure = engine.finish();
    summary = engine.summary();
  }
  progress.finish();
  if (output_failure) return worse(status, status_after(*output_failure));
  const std::string text = format_check_summary(summary);
  int error = 0;
  if (!sys::write_all(sys::standard_output, text.data(), text.size(), error)) {
    return worse(status, status_after(Failure{Failure::Action::write, Target::standard_output(),
                                              Failure::Reason::system, error}));
  }
  // A folder that could not be read is a failure; otherwise any difference.
  if (summary.unreadable != 0) status = worse(status, exit_file_failure);
  if (status == exit_done && summary.differ() != 0) status = exit_differ;
  return status;
}

int run_trees(const Options& options) {
  // A report that cannot be made is said at once, and the cases still run
  // (their output.txt files are the work): as for one that fails later.
  int status = exit_done;
  int report_descriptor = -1;
  if (!options.report.empty()) {
    int error = 0;
    report_descriptor = sys::create_for_writing(options.report.c_str(), error);
    if (report_descriptor < 0) {
      status = status_after(Failure{Failure::Action::write, Target::file(options.report),
                                    Failure::Reason::system, error});
    }
  }
  // After the report, which may be the same file and then holds it already.
  sys::hold_standard_output();

  Progress progress = make_progress(false);
  std::atomic<std::int64_t> total{-1};
  std::atomic<bool> cancel{false};
  std::thread counter;
  if (sys::is_terminal(sys::standard_error)) {
    counter = std::thread([&] { total = count_cases(options, cancel); });
  }

  ReportSink sink(report_descriptor, options.report, progress, total);
  {
    TreeEngine engine(options.jobs, sink);
    const auto walk_failed = [&](const Failure& failure) {
      status = worse(status, status_after(failure));
    };
    for (const auto& top : options.operands) {
      if (engine.run(top, walk_failed)) break;  // the report sink never stops the run
    }
    static_cast<void>(engine.finish());
    cancel = true;
    if (counter.joinable()) counter.join();
    progress.finish();
    if (report_descriptor >= 0) sys::close_descriptor(report_descriptor);

    const std::string summary = format_summary(engine.summary());
    int error = 0;
    if (!sys::write_all(sys::standard_output, summary.data(), summary.size(), error)) {
      status = worse(status, status_after(Failure{Failure::Action::write, Target::standard_output(),
                                                  Failure::Reason::system, error}));
    }
  }
  if (sink.failure()) status = worse(status, status_after(*sink.failure()));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  sys::prepare_standard_streams();
  const CommandLine line = parse_command_line(argc, argv, std::thread::hardware_concurrency());
  switch (line.action) {
    case CommandLine::Action::print: {
      int error = 0;
      if (!sys::write_all(sys::standard_output, line.text.data(), line.text.size(), error)) {
        return status_after(Failure{Failure::Action::write, Target::standard_output(),
                                    Failure::Reason::system, error});
      }
      return line.exit_status;
    }
    case CommandLine::Action::refuse:
      say(line.text);
      return line.exit_status;
    case CommandLine::Action::run:
      break;
  }
  if (line.options.check) return run_check(line.options);
  return line.options.tree ? run_trees(line.options) : run_lines(line.options);
}
