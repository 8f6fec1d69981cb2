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

// Standard error: where a failure to write has nowhere left to be said.
void to_standard_error(std::string_view text) {
  int ignored = 0;
  static_cast<void>(sys::write_all(sys::standard_error, text.data(), text.size(), ignored));
}

void say(const std::string& message) {
  to_standard_error("heron-batch: " + message + "\n");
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

// `text` on standard output; the failure when it cannot be written.
std::optional<Failure> put_output(std::string_view text) {
  int error = 0;
  if (sys::write_all(sys::standard_output, text.data(), text.size(), error)) return std::nullopt;
  return Failure::writing(Target::standard_output(), error);
}

int worse(int status, int other) {
  return status > other ? status : other;
}

// A difference found (--check, --expect) is the run's status when nothing
// failed: a failure's 1 wins; a reader gone away (quiet 0) does not hide it.
int with_difference(int status, bool differed) {
  return status == exit_done && differed ? exit_differ : status;
}

// `results_on_terminal`: line mode's results go to the same screen, where a
// progress line would be mixed with them.
Progress make_progress(bool results_on_terminal) {
  const bool draw = sys::is_terminal(sys::standard_error) && !results_on_terminal;
  return Progress(draw, Progress::Clock::now, to_standard_error);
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
      return Failure::writing(Target::standard_output(), error);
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
// output; none for plain line mode. A failure when EXPECTED cannot be opened,
// or is the file standard output writes (`--expect f >> f` would read its own
// differences back as expected lines).
std::optional<Failure> open_line_mode(const Options& options, std::optional<LineMode>& mode,
                                      int& expected) {
  if (options.mode == Mode::trace) mode = trace_mode(options.json);
  if (options.mode != Mode::expect) return std::nullopt;
  const bool from_input = options.expect == standard_stream_name;
  Target target = from_input ? Target::standard_input() : Target::file(options.expect);
  int error = 0;
  expected =
      from_input ? sys::standard_input : sys::open_for_reading(options.expect.c_str(), error);
  if (expected < 0) return Failure::reading(std::move(target), error);
  if (sys::same_regular_file(expected, sys::standard_output)) {
    return Failure::because(Failure::Action::read, std::move(target),
                            Failure::Reason::input_is_output);
  }
  mode = expect_mode(expected, std::move(target));
  return std::nullopt;
}

// The mode's closing text (--expect's summary) and the run's status: a
// failure's, else the mode's (exit_differ when a line differed).
int finish_line_mode(RecordSink& records, int status) {
  std::string closing;
  int mode_status = exit_done;
  const std::optional<Failure> failure = records.finish(closing, mode_status);
  if (auto unwritten = put_output(closing)) return worse(status, status_after(*unwritten));
  if (failure) status = worse(status, status_after(*failure));
  return status != exit_done ? status : mode_status;
}

// Closes what open_line_mode opened.
void close_expected(int expected) {
  if (expected > sys::standard_input) sys::close_descriptor(expected);
}

int run_lines(const Options& options) {
  std::optional<LineMode> mode;
  int expected = -1;
  if (auto failure = open_line_mode(options, mode, expected)) {
    close_expected(expected);
    return status_after(*failure);
  }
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
      status = worse(status, status_after(Failure::because(Failure::Action::read, std::move(target),
                                                           Failure::Reason::input_is_output)));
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
      status = worse(status, status_after(Failure::reading(Target::file(name), error)));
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
  if (mode) status = with_difference(status, mode->sink->differed());
  close_expected(expected);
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

// Tree mode's report, one line per case, or --check's line for each folder
// that differs, and the progress line. A report that cannot be written is
// left as it is (cut back to whole lines) and the run goes on: the failure is
// said at the end, after the summary. --check's lines are its output: once
// they cannot be written the run stops.
class CaseLines final : public CaseSink {
 public:
  CaseLines(int descriptor, Target target, bool stop_on_failure, Progress& progress,
            const std::atomic<std::int64_t>& total)
      : descriptor_(descriptor),
        target_(std::move(target)),
        stop_on_failure_(stop_on_failure),
        progress_(progress),
        total_(total) {}

  std::optional<Failure> take(const FinishedCase& finished) override {
    if (descriptor_ >= 0 && !failure_) {
      if (finished.comparison == nullptr) {
        format_report_line(line_, finished.folder, finished.status(), finished.report());
      } else {
        line_.clear();
        if (finished.comparison->kind != Comparison::Kind::same) {
          append_check_line(line_, finished.folder, finished.outcome, *finished.comparison);
        }
      }
      int error = 0;
      if (!line_.empty() && !sys::write_lines(descriptor_, line_.data(), line_.size(), error)) {
        failure_ = Failure::writing(target_, error);
        if (stop_on_failure_) return failure_;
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
  Target target_;
  bool stop_on_failure_;
  Progress& progress_;
  const std::atomic<std::int64_t>& total_;
  std::string line_;  // reused from case to case
  std::uint64_t done_ = 0;
  std::optional<Failure> failure_;
};

// The report's descriptor (-1 when it cannot be made, said at once: the cases
// still run, their output.txt files being the work). `-` is standard output,
// before the summary. A report that is, or could be, a file of a case of the
// trees (its input.txt or output.txt, by any name) is not made: it would
// overwrite that file, or become a case's input.
int open_report(const Options& options, int& status) {
  if (options.report.empty()) return -1;
  if (options.report == standard_stream_name) return sys::standard_output;
  int error = 0;
  const int descriptor = sys::create_for_writing(options.report.c_str(), error, options.operands);
  if (descriptor < 0) status = status_after(Failure::writing(Target::file(options.report), error));
  return descriptor;
}

// Tree mode and --check: one walk of the trees by the one runner, with the
// action the mode asks for, then the summary.
int run_trees(const Options& options) {
  const bool checking = options.mode == Mode::check;
  int status = exit_done;
  const int lines = checking ? sys::standard_output : open_report(options, status);
  // After the report, which may be the same file and then holds it already.
  if (!checking) sys::hold_standard_output();

  Progress progress = make_progress(false);
  std::atomic<std::int64_t> total{-1};
  std::atomic<bool> cancel{false};
  std::thread counter;
  if (sys::is_terminal(sys::standard_error)) {
    counter = std::thread([&] { total = count_cases(options, cancel); });
  }

  CaseLines sink(
      lines,
      lines == sys::standard_output ? Target::standard_output() : Target::file(options.report),
      checking, progress, total);
  TreeEngine engine(options.jobs, sink, checking ? TreeAction::check : TreeAction::run);
  const auto walk_failed = [&](const Failure& failure) {
    status = worse(status, status_after(failure));
  };
  for (const auto& top : options.operands) {
    if (engine.run(top, walk_failed)) break;  // --check's output failed
  }
  static_cast<void>(engine.finish());
  cancel = true;
  if (counter.joinable()) counter.join();
  progress.finish();
  if (lines > sys::standard_output) sys::close_descriptor(lines);

  const CheckSummary& checked = engine.check_summary();
  if (!(checking && sink.failure())) {
    const std::string summary =
        checking ? format_check_summary(checked) : format_summary(engine.summary());
    if (auto unwritten = put_output(summary)) status = worse(status, status_after(*unwritten));
  }
  if (sink.failure()) status = worse(status, status_after(*sink.failure()));
  if (!checking) return status;
  // A folder that could not be read is a failure; otherwise any difference.
  if (checked.unreadable != 0) status = worse(status, exit_file_failure);
  return with_difference(status, checked.differ() != 0);
}

}  // namespace

int main(int argc, char** argv) {
  sys::end_failed_allocations_with_a_message();
  sys::prepare_standard_streams();
  const CommandLine line = parse_command_line(argc, argv, std::thread::hardware_concurrency());
  switch (line.action) {
    case CommandLine::Action::print:
      if (auto unwritten = put_output(line.text)) return status_after(*unwritten);
      return line.exit_status;
    case CommandLine::Action::refuse:
      say(line.text);
      return line.exit_status;
    case CommandLine::Action::run:
      break;
  }
  switch (line.options.mode) {
    case Mode::check:
    case Mode::tree:
      return run_trees(line.options);
    case Mode::lines:
    case Mode::trace:
    case Mode::expect:
      break;
  }
  return run_lines(line.options);
}
