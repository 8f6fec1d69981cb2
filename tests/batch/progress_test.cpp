// The progress line's decisions on a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/progress.h"

namespace {

using heron::batch::Progress;
using namespace std::chrono_literals;

struct Fixture {
  // The clock the Progress reads, moved by hand from its zero time.
  Progress::Clock::time_point now{};
  std::vector<std::string> drawn;
  Progress make(bool terminal) {
    // Both callbacks capture this, so the Fixture must outlive every Progress it makes.
    return Progress(terminal, [this] { return now; }, [this](std::string_view text) { drawn.emplace_back(text); });
  }
};

TEST(Progress, DrawnOnATerminalOnlyAfterASecondAndAtMostFiveTimesASecond) {
  Fixture f;
  Progress progress = f.make(true);
  // 0.9 s is under the first second, so nothing is drawn.
  f.now += 900ms;
  progress.update(100, -1);
  EXPECT_TRUE(f.drawn.empty());
  f.now += 200ms;
  // At 1.1 s: 200 / 1.1 rounds to 182/s; half done leaves about 1.1 s, shown as 0:01.
  progress.update(200, 0.5);
  ASSERT_EQ(f.drawn.size(), 1u);
  EXPECT_EQ(f.drawn[0], "\r200 cases  182/s   50%  0:01 left");
  f.now += 100ms;
  // Only 100 ms after the last draw, under the 200 ms gap.
  progress.update(300, -1);
  EXPECT_EQ(f.drawn.size(), 1u);
  f.now += 100ms;
  progress.update(400, -1);
  ASSERT_EQ(f.drawn.size(), 2u);
  // 400 / 1.3 s rounds to 308; 17 spaces pad the 16 characters to the previous 33.
  EXPECT_EQ(f.drawn[1], "\r400 cases  308/s" + std::string(17, ' '));  // covers the longer line
  progress.finish();
  EXPECT_EQ(f.drawn.back(), "\r" + std::string(33, ' ') + "\r");
}

TEST(Progress, NothingWhenNotATerminalOrWhenQuick) {
  Fixture f;
  Progress redirected = f.make(false);
  f.now += 10s;
  redirected.update(5, 0.5);
  redirected.finish();
  Progress quick = f.make(true);
  quick.update(5, 0.5);
  quick.finish();
  EXPECT_TRUE(f.drawn.empty());
}

}  // namespace
