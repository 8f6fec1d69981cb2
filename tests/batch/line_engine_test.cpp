// Line mode against the library itself, case by case: random inputs split
// into lines by an independent splitter, fed in random pieces to engines with
// tiny batches so that every path (a batch full of bytes, full of lines, a
// line longer than a batch, a short read, several inputs) runs often.
#include "batch/line_engine.h"

#include <gtest/gtest.h>
#include <heron/heron.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "target_abilities.h"

namespace {

using heron::batch::ByteSource;
using heron::batch::Failure;
using heron::batch::LineEngine;
using heron::batch::LineLimits;
using heron::batch::Target;

// Hands out its bytes in pieces of random size; fails at `fail_at` if set.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string bytes, std::uint32_t seed, std::size_t fail_at = std::string::npos)
      : ByteSource(Target::file("piece")),
        bytes_(std::move(bytes)),
        random_(seed),
        fail_at_(fail_at) {}
  long read(char* buffer, std::size_t size, int& error) override {
    if (taken_ >= fail_at_) {
      error = 5;
      return -1;
    }
    const std::size_t end = std::min(bytes_.size(), fail_at_);
    std::size_t count = std::min(size, end - taken_);
    if (count > 1 && random_() % 2) count = 1 + random_() % count;
    bytes_.copy(buffer, count, taken_);
    taken_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string bytes_;
  std::mt19937 random_;
  std::size_t fail_at_;
  std::size_t taken_ = 0;
};

// The reference: split on LF, the last piece a line when not empty.
std::string expected_results(const std::vector<std::string>& inputs) {
  std::string results;
  for (const auto& input : inputs) {
    std::size_t start = 0;
    while (start < input.size()) {
      std::size_t end = input.find('\n', start);
      if (end == std::string::npos) end = input.size();
      results +=
          heron::result_line(heron::run_case(std::string_view(input).substr(start, end - start)));
      results += '\n';
      start = end + 1;
    }
  }
  return results;
}

std::string random_input(std::mt19937& random) {
  static const char* const pieces[] = {"3 4 5",
                                       "1 2 10",
                                       "\n",
                                       "\r\n",
                                       " ",
                                       "\t",
                                       "1e400",
                                       "abc",
                                       "6 8 10",
                                       "1.5e308 1.5e308 1.5e308",
                                       "\x1a",
                                       "-",
                                       ".",
                                       "7",
                                       "0",
                                       "x",
                                       "123456789012345678901234567890"};
  std::string input;
  const int parts = static_cast<int>(random() % 40);
  for (int i = 0; i < parts; ++i) {
    if (random() % 10 == 0)
      input += static_cast<char>(random() % 256);
    else
      input += pieces[random() % std::size(pieces)];
  }
  return input;
}

struct EngineRun final : heron::batch::ResultSink {
  std::string output;
  std::size_t cases = 0;
  // Stops the run at this call, as a failed write would.
  std::size_t fail_at_call = 0;
  std::size_t calls = 0;
  std::optional<Failure> take(std::string_view lines, std::size_t count, std::uint64_t) override {
    if (++calls == fail_at_call) {
      return Failure{Failure::Action::write, Target::standard_output(), Failure::Reason::system,
                     28};
    }
    output += lines;
    cases += count;
    return std::nullopt;
  }
};

EngineRun run_engine(unsigned threads, LineLimits limits, std::vector<PieceSource>& sources,
                     std::optional<Failure>* last_feed = nullptr) {
  EngineRun run;
  LineEngine engine(threads, limits, run);
  for (auto& source : sources) {
    std::optional<Failure> fed = engine.feed(source);
    if (last_feed) *last_feed = std::move(fed);
  }
  EXPECT_FALSE(engine.finish());
  return run;
}

TEST(LineEngine, MatchesTheLibraryCaseByCaseForRandomInputsAndBatchSizes) {
  HERON_NEEDS_THREADS();  // the engine's own threads
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> inputs;
    std::vector<PieceSource> sources;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
      inputs.push_back(random_input(random));
      sources.emplace_back(inputs.back(), static_cast<std::uint32_t>(random()));
    }
    const LineLimits limits{1 + random() % 40, 1 + random() % 5};
    const unsigned threads = 1 + static_cast<unsigned>(random() % 4);  // 1: no worker
    const EngineRun run = run_engine(threads, limits, sources);
    ASSERT_EQ(run.output, expected_results(inputs))
        << "round " << round << " batch " << limits.batch_bytes << "/" << limits.batch_lines;
  }
}

TEST(LineEngine, LineBreakRules) {
  HERON_NEEDS_THREADS();  // the engine's own threads
  struct Case {
    const char* input;
    const char* results;
  } const cases[] = {
      {"", ""},                                  // no line, no case
      {"\n", "s=0.00\n"},                        // an empty line is a case
      {"3 4 5", "s=6.00\n"},                     // the last line needs no line feed
      {"3 4 5\r\n3 4 5\n", "s=6.00\ns=6.00\n"},  // a CR before the line feed is a blank
      {"1 2 10\n\n", "Runtime error 207 at 004010A5\ns=0.00\n"},
  };
  for (const auto& c : cases) {
    std::vector<PieceSource> sources;
    sources.emplace_back(c.input, 1);
    EXPECT_EQ(run_engine(2, LineLimits{}, sources).output, c.results) << c.input;
    sources.clear();
    sources.emplace_back(c.input, 1);
    EXPECT_EQ(run_engine(1, LineLimits{}, sources).output, c.results) << c.input;
  }
}

TEST(LineEngine, ALineLongerThanABatchIsStreamedAndTheNextLinesFollow) {
  HERON_NEEDS_THREADS();  // the engine's own threads
  std::string input =
      "3 4 5" + std::string(100000, ' ') + "junk\n6 8 10\n" + std::string(70000, '9') + "\n\n";
  for (unsigned threads : {1u, 2u}) {
    std::vector<PieceSource> sources;
    sources.emplace_back(input, 3);
    const EngineRun run = run_engine(threads, LineLimits{4096, 64}, sources);
    EXPECT_EQ(run.output, expected_results({input}));
    EXPECT_EQ(run.cases, 4u);
  }
}

TEST(LineEngine, AReadFailureDropsTheLineItCutAndKeepsTheOthers) {
  HERON_NEEDS_THREADS();  // the engine's own threads
  const std::string input = "3 4 5\n6 8 10\n5 12 13\n";
  for (std::size_t fail_at : {std::size_t{0}, std::size_t{3}, std::size_t{6}, std::size_t{9}}) {
    std::vector<PieceSource> sources;
    sources.emplace_back(input, 5, fail_at);
    sources.emplace_back("7 7 7\n", 6);
    const EngineRun run = run_engine(1, LineLimits{8, 4}, sources);
    // The lines whose line feed came before the failure.
    const std::size_t last_feed = fail_at == 0 ? std::string::npos : input.rfind('\n', fail_at - 1);
    const std::string complete =
        last_feed == std::string::npos ? "" : input.substr(0, last_feed + 1);
    EXPECT_EQ(run.output, expected_results({complete, "7 7 7\n"})) << fail_at;
  }
}

TEST(LineEngine, AReadFailureInsideALongLineDropsIt) {
  HERON_NEEDS_THREADS();  // the engine's own threads
  std::string input = "1 1 1\n" + std::string(1000, '7');
  std::vector<PieceSource> sources;
  sources.emplace_back(input, 8, 900);
  std::optional<Failure> fed;
  const EngineRun run = run_engine(2, LineLimits{64, 8}, sources, &fed);
  ASSERT_TRUE(fed);
  EXPECT_EQ(fed->action, Failure::Action::read);
  EXPECT_EQ(fed->target.name, "piece");
  EXPECT_EQ(fed->system_error, 5);
  EXPECT_EQ(run.output, expected_results({"1 1 1\n"}));
}

// The sink's failure stops the run, with or without workers: feed() and
// finish() return it, and nothing is handed on after it.
TEST(LineEngine, TheSinkStopsTheRun) {
  HERON_NEEDS_THREADS();  // the engine's own threads
  std::string input;
  for (int i = 0; i < 10000; ++i) input += "3 4 5\n";
  for (unsigned threads : {1u, 2u, 4u}) {
    PieceSource source(input, 9);
    EngineRun sink;
    sink.fail_at_call = 3;
    LineEngine engine(threads, LineLimits{64, 4}, sink);
    const std::optional<Failure> fed = engine.feed(source);
    ASSERT_TRUE(fed) << threads;
    EXPECT_EQ(fed->action, Failure::Action::write);
    EXPECT_EQ(fed->target.stream, Target::Stream::output);
    EXPECT_TRUE(engine.stopped());
    EXPECT_TRUE(engine.finish());
    EXPECT_EQ(sink.calls, 3u);
    EXPECT_EQ(sink.cases, 8u);
  }
}

}  // namespace
