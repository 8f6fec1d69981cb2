// Random inputs against a plain model of the reading statement's scanning:
// blanks are bytes of 32 or less, a token ends after 64 bytes, Ctrl-Z and
// the end of the file are final, skip_line runs through the next LF. The
// inputs span many 128-byte refills, so tokens and line ends fall on every
// position of the buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "channel_fixture.h"
#include "realconv/realconv.h"
#include "x87/x87.h"

namespace heron::textfile::test {
namespace {

class Model {
 public:
  explicit Model(std::string bytes) : bytes_(std::move(bytes)) {}

  // The next token, or false at the end.
  bool token(std::string& out) {
    while (!at_end() && byte() <= 32) ++pos_;
    if (at_end()) return false;
    out.clear();
    while (out.size() < 64 && !at_end() && byte() > 32) out += bytes_[pos_++];
    return true;
  }

  void skip_line() {
    while (!at_end()) {
      if (bytes_[pos_++] == '\n') return;
    }
  }

 private:
  unsigned char byte() const { return static_cast<unsigned char>(bytes_[pos_]); }
  bool at_end() const { return pos_ >= bytes_.size() || bytes_[pos_] == '\x1a'; }
  std::string bytes_;
  std::size_t pos_ = 0;
};

std::string random_input(std::mt19937& rng) {
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  std::string bytes;
  const std::uint32_t tokens = 1 + pick(30);
  for (std::uint32_t t = 0; t < tokens; ++t) {
    // Separators: any byte of 32 or less but Ctrl-Z, with line ends often.
    const std::uint32_t blanks = (t == 0 ? 0 : 1) + pick(4);
    for (std::uint32_t i = 0; i < blanks; ++i) {
      const std::uint32_t r = pick(8);
      bytes += r < 2 ? '\n' : r < 3 ? '\r' : r < 5 ? ' ' : static_cast<char>(pick(33) == 26 ? 9 : pick(33));
    }
    // Tokens: mostly numbers, sometimes longer than 64 bytes or not numbers.
    const std::uint32_t length = pick(10) == 0 ? 60 + pick(80) : 1 + pick(12);
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint32_t r = pick(40);
      bytes += r == 0 ? ',' : r == 1 ? static_cast<char>(0x80 + pick(128)) : static_cast<char>('0' + pick(10));
    }
  }
  if (pick(10) == 0) bytes.insert(pick(static_cast<std::uint32_t>(bytes.size())), 1, '\x1a');
  return bytes;
}

TEST_F(ChannelTest, ReadingMatchesTheScanningModelOnRandomInputs) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 1000; ++round) {
    const std::string input = random_input(rng);
    SCOPED_TRACE(testing::Message() << "round " << round);
    Model model(input);
    TextChannel channel;
    io_result = 0;
    open_with(channel, input);
    std::uint32_t expected_result = 0;
    for (int step = 0; step < 40; ++step) {
      if (rng() % 5 == 0) {
        skip_line(channel);
        model.skip_line();
        continue;
      }
      std::string token;
      Extended expected{};
      if (model.token(token)) {
        const realconv::ParseResult parsed = realconv::parse_decimal(token.c_str());
        expected = parsed.value;
        if (parsed.code != 0) expected_result = 106;
      }
      const Extended got = read_real(channel);
      ASSERT_EQ(got, expected) << "step " << step << ", token " << token;
      ASSERT_EQ(io_result, expected_result) << "step " << step << ", token " << token;
    }
    close_channel(channel);
  }
}


// Number-shaped tokens for the reading statement's in-buffer path: signs,
// points, exponents (up to 8 digits, or long runs of zeros), up to 25 digits
// (the short form ends at 19), and now and then a stray byte; any separator
// but Ctrl-Z.
std::string random_numbers(std::mt19937& rng) {
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  std::string bytes;
  const std::uint32_t tokens = 1 + pick(60);
  for (std::uint32_t t = 0; t < tokens; ++t) {
    const std::uint32_t blanks = (t == 0 ? pick(2) : 1) + pick(3);
    for (std::uint32_t i = 0; i < blanks; ++i) {
      const std::uint32_t r = pick(6);
      bytes += r == 0 ? '\n' : r == 1 ? '\r' : r == 2 ? static_cast<char>(pick(33) == 26 ? 0 : pick(33)) : ' ';
    }
    const std::uint32_t sign = pick(6);
    if (sign == 0) bytes += '-';
    if (sign == 1) bytes += '+';
    const std::uint32_t digits = pick(4) == 0 ? 15 + pick(11) : pick(10);
    const std::uint32_t point = pick(3) == 0 ? ~0u : pick(digits + 1);
    for (std::uint32_t i = 0; i <= digits; ++i) {
      if (i == point) bytes += '.';
      if (i < digits) bytes += static_cast<char>('0' + pick(10));
    }
    if (pick(6) == 0) {
      // An exponent: a sign or none and 0 to 8 digits, or now and then a
      // run of zeros that takes the token past the 64 bytes it is cut at.
      bytes += "eE"[pick(2)];
      if (const std::uint32_t s = pick(3); s != 0) bytes += "+-"[s - 1];
      const std::uint32_t n = pick(12) == 0 ? 58 + pick(12) : pick(9);
      for (std::uint32_t i = 0; i < n; ++i)
        bytes += static_cast<char>('0' + (n > 8 && i + 1 < n ? 0 : pick(10)));
    }
    if (pick(20) == 0) bytes.insert(bytes.size() - pick(static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 3)) + 1), 1, "x.-,"[pick(4)]);
  }
  if (pick(10) == 0) bytes.insert(pick(static_cast<std::uint32_t>(bytes.size()) + 1), 1, '\x1a');
  return bytes;
}

// A refill slot serving the input in pieces of random size (1 to 128 bytes),
// so tokens and their ends land on every position of the buffer, and some
// tokens cross a refill.
const std::string* pieces_source = nullptr;
std::size_t pieces_at = 0;
std::mt19937* pieces_rng = nullptr;
std::uint32_t refill_in_pieces(TextChannel& channel) {
  const std::size_t left = pieces_source->size() - pieces_at;
  const std::size_t n = std::min<std::size_t>(left, 1 + (*pieces_rng)() % buffer_size);
  std::memcpy(channel.data, pieces_source->data() + pieces_at, n);
  pieces_at += n;
  channel.cursor = 0;
  channel.fill = static_cast<std::uint32_t>(n);
  return 0;
}

TEST_F(ChannelTest, NumbersReadAsTheirTokensParseBitsFlagsAndPositions) {
  std::mt19937 rng(20261215);
  x87::initialise();
  for (int round = 0; round < 3000; ++round) {
    const std::string input = random_numbers(rng);
    SCOPED_TRACE(testing::Message() << "round " << round);
    Model model(input);
    TextChannel channel;
    io_result = 0;
    bind_name(channel, "numbers", io_result);
    channel.state = ChannelMode::Reading;
    channel.transfer_op = refill_in_pieces;
    pieces_source = &input;
    pieces_at = 0;
    pieces_rng = &rng;
    std::uint32_t expected_result = 0;
    for (int step = 0; step < 70; ++step) {
      std::string token;
      Extended expected{};
      x87::clear_exceptions();
      if (model.token(token)) {
        const realconv::ParseResult parsed = realconv::parse_decimal(token.c_str());
        expected = parsed.value;
        if (parsed.code != 0) expected_result = 106;
      }
      const std::uint16_t expected_flags = x87::status_word();
      x87::clear_exceptions();
      const Extended got = read_real(channel);
      ASSERT_EQ(got, expected) << "step " << step << ", token " << token;
      ASSERT_EQ(x87::status_word(), expected_flags) << "step " << step << ", token " << token;
      ASSERT_EQ(io_result, expected_result) << "step " << step << ", token " << token;
    }
  }
}

}  // namespace
}  // namespace heron::textfile::test
