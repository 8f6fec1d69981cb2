// Random inputs against a plain model of the reading statement's scanning:
// blanks are bytes of 32 or less, a token ends after 64 bytes, Ctrl-Z and
// the end of the file are final, skip_line runs through the next LF. The
// inputs span many 128-byte refills, so tokens and line ends fall on every
// position of the buffer.
#include <cstdint>
#include <random>
#include <string>

#include "channel_fixture.h"
#include "realconv/realconv.h"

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

}  // namespace
}  // namespace heron::textfile::test
