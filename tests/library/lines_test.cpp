// The line runner against the plainest reference there is: split the input
// at each line feed and run each line with run_case. Random inputs, random
// read sizes (short reads among them), buffers small enough that lines run
// from memory, lines carried from one buffer to the next and lines streamed
// all come up; then a failing source and a stop.
#include <gtest/gtest.h>
#include <heron/heron.h>
#include <heron/lines.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "random_inputs.h"

namespace {

struct Reference {
  std::string results;
  heron::LineCounts counts;
  std::size_t lines = 0;
};

Reference reference(const std::string& input) {
  Reference r;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    const heron::Outcome outcome = heron::run_case(std::string_view(input).substr(at, end - at));
    r.results += heron::result_line(outcome);
    r.results += '\n';
    r.counts.add(outcome);
    ++r.lines;
    at = end + 1;
  }
  return r;
}

// Hands the input over in pieces of random size, and fails at `fail_at`
// bytes when that is set.
struct PieceSource {
  std::string_view input;
  std::mt19937_64 rng;
  std::size_t max_piece;
  std::size_t at = 0;
  std::size_t fail_at = std::string::npos;

  static long read(void* self, char* buffer, std::size_t size) {
    auto& s = *static_cast<PieceSource*>(self);
    if (s.at >= s.fail_at) return -1;
    std::size_t count = std::min({size, s.input.size() - s.at, s.fail_at - s.at});
    count = std::min(count, std::uniform_int_distribution<std::size_t>(1, s.max_piece)(s.rng));
    std::memcpy(buffer, s.input.data() + s.at, count);
    s.at += count;
    return static_cast<long>(count);
  }
};

std::string random_lines(std::mt19937_64& rng, std::size_t capacity) {
  std::string input;
  const int lines = std::uniform_int_distribution<int>(0, 40)(rng);
  for (int i = 0; i < lines; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    std::string line = kind < 6 ? heron_test::random_triangle(rng) : heron_test::random_input(rng);
    if (kind == 9) {
      // Longer than the buffer: streamed; sometimes only its start is read.
      const std::size_t size = capacity + std::uniform_int_distribution<std::size_t>(0, 3 * capacity)(rng);
      line = rng() % 2 ? std::string(size, '7') : "3 4 " + std::string(size, ' ') + "5";
    }
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    input += line;
    if (i + 1 < lines || std::uniform_int_distribution<int>(0, 1)(rng) == 0) input += '\n';
  }
  return input;
}

struct Ran {
  std::string results;
  heron::LineCounts counts;
  std::size_t lines = 0;
  heron::LineReader::State state;
};

Ran run_all(PieceSource& source, std::size_t capacity, std::size_t slice) {
  std::vector<char> buffer(capacity), scratch(capacity), out(slice * heron::result_line_room);
  heron::LineRun run(&PieceSource::read, &source, buffer.data(), scratch.data(), capacity);
  Ran ran;
  while (!run.done()) {
    std::size_t lines = 0;
    const std::size_t size = run.run(out.data(), slice, lines);
    EXPECT_LE(lines, slice);
    EXPECT_LE(size, lines * heron::result_line_room);
    ran.results.append(out.data(), size);
    ran.lines += lines;
  }
  ran.counts = run.counts();
  ran.state = run.state();
  return ran;
}

TEST(LineRunner, GivesWhatEachLineRunAloneGives) {
  std::mt19937_64 rng(29);
  for (int round = 0; round < 400; ++round) {
    const std::size_t capacity = std::uniform_int_distribution<std::size_t>(16, 300)(rng);
    const std::string input = random_lines(rng, capacity);
    const std::size_t slice = std::uniform_int_distribution<std::size_t>(1, 50)(rng);
    PieceSource source{input, std::mt19937_64(round), std::uniform_int_distribution<std::size_t>(1, 400)(rng)};
    const Ran ran = run_all(source, capacity, slice);
    const Reference want = reference(input);
    ASSERT_EQ(ran.results, want.results) << "round " << round << ", capacity " << capacity;
    EXPECT_EQ(ran.lines, want.lines);
    EXPECT_EQ(ran.state, heron::LineReader::State::ended);
    EXPECT_TRUE(std::equal(std::begin(ran.counts.by_status), std::end(ran.counts.by_status),
                           std::begin(want.counts.by_status)));
  }
}

// The reader's blocks, as heron-batch takes them: whole lines, a count that
// matches, the bytes consumed equal to the lines' bytes, and the blocks
// laid end to end equal to the input.
TEST(LineRunner, BlocksAreTheInputCutAtLineEnds) {
  std::mt19937_64 rng(30);
  for (int round = 0; round < 300; ++round) {
    const std::size_t capacity = std::uniform_int_distribution<std::size_t>(16, 200)(rng);
    const std::string input = random_lines(rng, capacity);
    PieceSource source{input, std::mt19937_64(round), std::uniform_int_distribution<std::size_t>(1, 300)(rng)};
    std::vector<char> buffers[2] = {std::vector<char>(capacity), std::vector<char>(capacity)};
    std::vector<char> scratch(capacity);
    heron::LineReader reader(&PieceSource::read, &source, scratch.data(), capacity);
    std::string joined;
    for (int i = 0; reader.state() == heron::LineReader::State::reading; ++i) {
      const std::size_t max_lines = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
      const heron::LineReader::Block block = reader.fill(buffers[i % 2].data(), max_lines);
      if (block.long_line) {
        ASSERT_EQ(block.lines.size(), capacity);
        const std::size_t at = joined.size();
        reader.run_long_line(block);
        const std::size_t end = input.find('\n', at);
        joined += input.substr(at, end == std::string::npos ? end : end + 1 - at);
      } else {
        ASSERT_LE(block.count, max_lines);
        ASSERT_EQ(static_cast<std::size_t>(std::count(block.lines.begin(), block.lines.end(), '\n')),
                  block.count - (!block.lines.empty() && block.lines.back() != '\n' ? 1 : 0));
        joined += block.lines;
      }
      ASSERT_EQ(reader.consumed(), joined.size());
    }
    EXPECT_EQ(joined, input) << "round " << round;
  }
}

// A slow input (a terminal, a pipe): a read that gives less than asked for
// after a whole line hands that line out at once, without reading again.
TEST(LineRunner, ASlowInputGoesOutAsItComes) {
  struct OneLineAtATime {
    int reads = 0;
    static long read(void* self, char* buffer, std::size_t) {
      if (++static_cast<OneLineAtATime*>(self)->reads > 1) return -1;  // read again: too soon
      std::memcpy(buffer, "3 4 5\n6 8", 9);
      return 9;
    }
  };
  OneLineAtATime source;
  char buffer[64], scratch[64];
  heron::LineReader reader(&OneLineAtATime::read, &source, scratch, sizeof buffer);
  const heron::LineReader::Block block = reader.fill(buffer, 10);
  EXPECT_EQ(block.lines, "3 4 5\n");
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(reader.state(), heron::LineReader::State::reading);
}

// A failed read: the whole lines before it run, the one it cut short does
// not, whether that line was held in memory or being streamed.
TEST(LineRunner, AFailedReadEndsTheRunAtTheLastWholeLine) {
  const std::string input = "3 4 5\n6 8 10\n" + std::string(500, '1') + "\n5 12 13\n";
  for (const std::size_t fail_at : {std::size_t{0}, std::size_t{3}, std::size_t{6}, std::size_t{14},
                                    std::size_t{300}, std::size_t{520}}) {
    PieceSource source{input, std::mt19937_64(1), 7, 0, fail_at};
    const Ran ran = run_all(source, 64, 10);
    std::string whole = input.substr(0, input.rfind('\n', fail_at == 0 ? 0 : fail_at - 1) + 1);
    if (fail_at == 0) whole.clear();
    EXPECT_EQ(ran.results, reference(whole).results) << "failing at " << fail_at;
    EXPECT_EQ(ran.state, heron::LineReader::State::failed);
  }
}

// A stop is seen between the pieces of a line that never ends.
TEST(LineRunner, AStopEndsAnEndlessLine) {
  struct Endless {
    static long read(void*, char* buffer, std::size_t size) {
      std::memset(buffer, '9', size);
      return static_cast<long>(size);
    }
  };
  struct Countdown {
    int left;
    static bool stop(void* self) { return --static_cast<Countdown*>(self)->left < 0; }
  };
  char buffer[64], scratch[64], out[4 * heron::result_line_room];
  heron::LineRun run(&Endless::read, nullptr, buffer, scratch, sizeof buffer);
  Countdown countdown{1000};
  run.set_stop(&Countdown::stop, &countdown);
  std::size_t lines = 1;
  EXPECT_EQ(run.run(out, 4, lines), 0u);
  EXPECT_EQ(lines, 0u);
  EXPECT_TRUE(run.done());
  EXPECT_EQ(run.state(), heron::LineReader::State::stopped);
}

// Two runs interleaved on one thread keep to their own inputs.
TEST(LineRunner, TwoRunsAreIndependent) {
  const std::string a = "3 4 5\n" + std::string(200, '4') + "\n6 8 10\n";
  const std::string b = "5 12 13\n1 1 3\n" + std::string(150, ' ') + "3 4 5\n";
  PieceSource sa{a, std::mt19937_64(1), 5}, sb{b, std::mt19937_64(2), 5};
  char buffer_a[64], scratch_a[64], buffer_b[64], scratch_b[64];
  char out[heron::result_line_room];
  heron::LineRun ra(&PieceSource::read, &sa, buffer_a, scratch_a, 64);
  heron::LineRun rb(&PieceSource::read, &sb, buffer_b, scratch_b, 64);
  std::string got_a, got_b;
  while (!ra.done() || !rb.done()) {
    std::size_t lines = 0;
    got_a.append(out, ra.run(out, 1, lines));
    got_b.append(out, rb.run(out, 1, lines));
  }
  EXPECT_EQ(got_a, reference(a).results);
  EXPECT_EQ(got_b, reference(b).results);
}

}  // namespace
