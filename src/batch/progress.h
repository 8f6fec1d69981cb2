// The progress line on standard error: cases done, the rate, and the time
// left when the size of the work is known. Drawn only on a terminal and only
// once the work has taken a second, so short runs and redirected runs print
// nothing. The clock and the output are parameters, so the decisions can be
// checked without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace heron::batch {

// `fraction` is the part of the work done, or negative when unknown.
[[nodiscard]] std::string format_progress(std::uint64_t cases, double seconds, double fraction);

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using Draw = std::function<void(std::string_view)>;

  static constexpr auto delay = std::chrono::seconds(1);
  static constexpr auto interval = std::chrono::milliseconds(200);

  Progress(bool on_terminal, Now now, Draw draw);
  void update(std::uint64_t cases, double fraction);
  // Clears the line if one was drawn.
  void finish();

 private:
  bool on_terminal_;
  Now now_;
  Draw draw_;
  Clock::time_point start_;
  Clock::time_point last_draw_{};
  std::size_t drawn_width_ = 0;
};

}  // namespace heron::batch
