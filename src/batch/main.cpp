// heron-batch: heron over many cases in one process (see man heron-batch).
#include <heron/heron.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "batch/line_mode.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "batch/report_line.h"
#include "batch/system.h"
#include "batch/tree_mode.h"

namespace {

using namespace heron::batch;

void say(const std::string& message) {
  const std::string line = "heron-batch: " + message + "\n";
  int ignored = 0;
  sys::write_all(sys::standard_error, line.data(), line.size(), ignored);
}

// A file's name is quoted and escaped as in the report, so that a name with a
// line break cannot forge a message; the standard streams are named in words.
void say_failure(const std::string& what, const std::string& name, const std::string& reason) {
  const bool stream = name == "standard input" || name == "standard output";
  std::string quoted;
  if (stream) {
    quoted = name;
  } else {
    quoted = "'";
    append_escaped_name(quoted, name);
    quoted += "'";
  }
  say("cannot " + what + " " + quoted + ": " + reason);
}

// `results_on_terminal`: line mode's results go to the same screen, where a
// progress line would be mixed with them.
Progress make_progress(bool results_on_terminal) {
  const bool draw = sys::is_terminal(sys::standard_error) && !results_on_terminal;
  return Progress(draw, Progress::Clock::now, [](std::string_view text) {
    int ignored = 0;
    sys::write_all(sys::standard_error, text.data(), text.size(), ignored);
  });
}

class DescriptorSource : public ByteSource {
 public:
  explicit DescriptorSource(int descriptor) : descriptor_(descriptor) {}
  long read(char* buffer, std::size_t size, int& error) override {
    return sys::read_some(descriptor_, buffer, size, error);
  }

 private:
  int descriptor_;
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

int line_mode(const Options& options) {
  Progress progress = make_progress(sys::is_terminal(sys::standard_output));
  const std::uint64_t total = input_size(options);
  std::uint64_t cases = 0;
  const auto sink = [&](std::string_view lines, std::size_t count, std::uint64_t input_bytes) {
    int error = 0;
    if (!sys::write_all(sys::standard_output, lines.data(), lines.size(), error)) {
      progress.finish();
      say_failure("write", "standard output", sys::error_text(error));
      // The reader may be waiting on a terminal or a pipe that never ends:
      // the run ends here rather than after that read.
      std::_Exit(exit_file_failure);
    }
    cases += count;
    progress.update(cases,
                    total > 0 ? static_cast<double>(input_bytes) / static_cast<double>(total) : -1);
    return true;
  };
  LineEngine engine(options.jobs, LineLimits{}, sink);

  int status = exit_done;
  const auto feed = [&](int descriptor, const std::string& name) {
    DescriptorSource source(descriptor);
    int error = 0;
    if (!engine.feed(source, error) && !engine.stopped()) {
      say_failure("read", name, sys::error_text(error));
      status = exit_file_failure;
    }
  };
  if (options.operands.empty()) feed(sys::standard_input, "standard input");
  for (const auto& name : options.operands) {
    if (name == "-") {
      feed(sys::standard_input, "standard input");
      continue;
    }
    int error = 0;
    const int descriptor = sys::open_for_reading(name.c_str(), error);
    if (descriptor < 0) {
      say_failure("read", name, sys::error_text(error));
      status = exit_file_failure;
      continue;
    }
    feed(descriptor, name);
    sys::close_descriptor(descriptor);
  }
  engine.finish();
  progress.finish();
  return status;
}

// Counts the cases of the trees beside the run, so the progress line can say
// how much is left; only when that line is drawn.
std::int64_t count_cases(const Options& options, const std::atomic<bool>& cancel) {
  std::int64_t count = 0;
  TreeWalk walk;  // one walk for all tops, so a folder under two counts once, as it runs once
  for (const auto& top : options.operands) {
    walk.walk(
        top,
        [&](const CaseFolder&) {
          ++count;
          return !cancel;
        },
        [](std::string_view, std::error_code) {});
  }
  return count;
}

int tree_mode(const Options& options) {
  int report_descriptor = -1;
  if (!options.report.empty()) {
    int error = 0;
    report_descriptor = sys::create_for_writing(options.report.c_str(), error);
    if (report_descriptor < 0) {
      say_failure("write", options.report, sys::error_text(error));
      return exit_file_failure;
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

  int report_error = 0;
  std::string line;
  const auto sink = [&](std::string_view folder, int status, std::string_view report,
                        std::uint64_t done) {
    if (report_descriptor >= 0) {
      format_report_line(line, folder, status, report);
      if (!sys::write_all(report_descriptor, line.data(), line.size(), report_error)) return false;
    }
    const std::int64_t known = total;
    progress.update(done, known > 0 ? static_cast<double>(done) / static_cast<double>(known) : -1);
    return true;
  };
  std::uint64_t done = 0;
  TreeEngine engine(options.jobs,
                    [&](std::string_view folder, int status, std::string_view report) {
                      return sink(folder, status, report, ++done);
                    });

  int status = exit_done;
  const auto failure = [&](std::string_view folder, std::error_code error) {
    say_failure("read", std::string(folder), error.message());
    status = exit_file_failure;
  };
  for (const auto& top : options.operands) {
    if (!engine.run(top, failure)) break;
  }
  const bool reported = engine.finish();
  cancel = true;
  if (counter.joinable()) counter.join();
  progress.finish();
  if (report_descriptor >= 0) sys::close_descriptor(report_descriptor);
  if (!reported) {
    say_failure("write", options.report, sys::error_text(report_error));
    return exit_file_failure;
  }

  const std::string summary = format_summary(engine.summary());
  int error = 0;
  if (!sys::write_all(sys::standard_output, summary.data(), summary.size(), error)) {
    say_failure("write", "standard output", sys::error_text(error));
    return exit_file_failure;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  sys::prepare_standard_streams();
  const ParsedCommandLine parsed = parse_command_line(argc, argv);
  if (!parsed.options) return parsed.exit_status;
  return parsed.options->tree ? tree_mode(*parsed.options) : line_mode(*parsed.options);
}
