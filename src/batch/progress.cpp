/*
 * Formats the progress text and draws it in place with carriage returns; update() draws only on a
 * terminal, a second after start, then at most every 200 ms, and finish() erases it.
 */
#include "batch/progress.h"

#include <cinttypes>
#include <algorithm>
#include <cstdio>

namespace heron::batch {

std::string format_progress(std::uint64_t cases, double seconds, double fraction) {
  char line[128];
  const double rate = seconds > 0 ? static_cast<double>(cases) / seconds : 0;
  int used = std::snprintf(line, sizeof line, "%" PRIu64 " cases  %.0f/s", cases, rate);
  if (fraction > 0 && fraction <= 1) {
    // Only for a fraction in (0, 1]: time so far scaled by the part left, rounded, so 2 s at 0.25
    // gives 2·0.75/0.25 = 6, shown "0:06 left".
    const auto left = static_cast<std::uint64_t>(seconds * (1 - fraction) / fraction + 0.5);
    used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used),
                          "  %3.0f%%  %" PRIu64 ":%02" PRIu64 " left", fraction * 100, left / 60, left % 60);
  }
  return std::string(line, static_cast<std::size_t>(used));
}

Progress::Progress(bool on_terminal, Now now, Draw draw)
    : on_terminal_(on_terminal), now_(std::move(now)), draw_(std::move(draw)), start_(now_()) {}

void Progress::update(std::uint64_t cases, double fraction) {
  if (!on_terminal_) return;
  const Clock::time_point now = now_();
  // The first draw waits only for the delay; later ones also for the interval.
  if (now - start_ < delay || (drawn_width_ > 0 && now - last_draw_ < interval)) return;
  last_draw_ = now;
  const std::string text = format_progress(cases, std::chrono::duration<double>(now - start_).count(), fraction);
  // Spaces cover a longer line drawn before; no terminal control sequences.
  std::string line(1, '\r');
  line += text;
  if (text.size() < drawn_width_) line.append(drawn_width_ - text.size(), ' ');
  drawn_width_ = std::max(drawn_width_, text.size());  // what the terminal shows
  draw_(line);
}

void Progress::finish() {
  if (drawn_width_ == 0) return;
  // Carriage return, spaces over the widest text drawn, carriage return: the cursor ends at the
  // start of a blank line.
  std::string blank(drawn_width_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  draw_(blank);
  drawn_width_ = 0;
}

}  // namespace heron::batch
