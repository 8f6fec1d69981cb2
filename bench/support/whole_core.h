// The whole core per triangle, as a batch of many cases would run it: three
// sides read from a text channel whose refills copy the next bytes of one
// long text, Heron's formula (on the hardware unit where x87hw answers, else
// on a chain checked at its end, else step by step) with the five double
// variables, and the area rendered with 2 decimals. Shared by the core
// benchmark and the library's, which compares run_case with it on the same
// triangles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "realconv/realconv.h"
#include "textfile/textfile.h"
#include "x87/chain.h"
#include "x87hw/x87hw.h"

namespace heron_bench {

class WholeCore {
 public:
  // The channel's I/O result: 0 while every side reads as a number.
  std::uint32_t io_result = 0;

  // The text holds the triangles, one "a b c" a line.
  explicit WholeCore(const std::string& text) : text_(text) {}

  void rewind() {
    source_ = text_.data();
    source_end_ = text_.data() + text_.size();
    heron::textfile::bind_name(channel_, "input", io_result);
    channel_.state = heron::textfile::ChannelMode::Reading;
    channel_.transfer_op = refill;
    current_ = this;
  }

  double read_side() {
    return heron::x87::store_double(heron::textfile::read_real(channel_));
  }

  // The next triangle read, its area computed and rendered into `out`;
  // returns the text's length.
  std::uint32_t next(heron::realconv::RealText& out) {
    const double a = read_side(), b = read_side(), c = read_side();
    return render(area(a, b, c), out);
  }

  static double area(double a, double b, double c) {
    heron::x87hw::Variables v{a, b, c, 0, 0};
    heron::x87::Extended root;
    if (heron::x87hw::run_formula(v, root) == heron::x87hw::Answer::answered) return v.s;
    heron::x87::Chain chain;
    const double s = area_on(chain, a, b, c);
    if (chain.complete()) return s;
    heron::x87::Steps steps;
    return area_on(steps, a, b, c);
  }

  static std::uint32_t render(double s, heron::realconv::RealText& out) {
    return heron::realconv::render_real(heron::x87::load_double(s), 2, 2, out);
  }

 private:
  // The program's formula, operation for operation.
  template <class Unit>
  static double area_on(Unit& unit, double a, double b, double c) {
    auto sum = unit.add(unit.load_double(a), unit.load_double(b));
    sum = unit.add(sum, unit.load_double(c));
    const double p = unit.store_double(unit.divide(sum, unit.load_int32(2)));
    const auto pe = unit.load_double(p);
    auto t = unit.multiply(unit.subtract(pe, unit.load_double(a)), pe);
    t = unit.multiply(t, unit.subtract(pe, unit.load_double(b)));
    t = unit.multiply(t, unit.subtract(pe, unit.load_double(c)));
    return unit.store_double(unit.square_root(t));
  }

  // The channel's refill: the next 128 bytes of the text, in place of the
  // system's read.
  static std::uint32_t refill(heron::textfile::TextChannel& channel) {
    WholeCore& core = *current_;
    const auto n = static_cast<std::uint32_t>(
        std::min<std::ptrdiff_t>(core.source_end_ - core.source_, heron::textfile::buffer_size));
    std::memcpy(channel.data, core.source_, n);
    core.source_ += n;
    channel.cursor = 0;
    channel.fill = n;
    return 0;
  }

  static inline thread_local WholeCore* current_ = nullptr;
  const std::string& text_;
  const char* source_ = nullptr;
  const char* source_end_ = nullptr;
  heron::textfile::TextChannel channel_;
};

// Turns the hardware formula off for its lifetime (the software unit only).
struct SoftwareOnly {
  explicit SoftwareOnly(bool on) { heron::x87hw::use_software_only(on); }
  ~SoftwareOnly() { heron::x87hw::use_software_only(false); }
};

}  // namespace heron_bench
