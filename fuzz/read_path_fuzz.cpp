// The reading statement over arbitrary channel contents: read_real three
// times and skip_line, then every character left, compared step by step
// with a plain model of the token rules.
//
// Input: byte 0 picks how many bytes each read of the channel delivers
// (1 to 128: the reader must not depend on full buffers), byte 1 which read
// fails (0: none), byte 2 the code it fails with; the rest is the content of
// the file. The channel runs through its own operations; only the read slot
// is replaced, by one that serves the content from memory.
//
// The model: bytes of 32 or less separate tokens of at most 64 bytes; a
// Ctrl-Z or the end of the content ends the input for good; a failed read
// looks like an end of input once (its code becomes the pending result) and
// the next read carries on where it stopped; a token parse_decimal rejects
// leaves 106. The values must be exactly what parse_decimal gives for the
// model's tokens, the pending result the model's, and the characters after
// the line skip the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "realconv/realconv.h"
#include "textfile/textfile.h"

namespace {

namespace tf = heron::textfile;
using heron::x87::Extended;

constexpr std::size_t header = 3;
constexpr std::uint32_t failure_codes[] = {5, 23, 31, 112, 256, 1921};

// The channel's content and how the fake read slot hands it out.
struct Source {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t position;
  std::uint32_t chunk;
  std::uint32_t failing_call;  // 0: no read fails
  std::uint32_t calls;
  std::uint32_t code;
};
Source source;

// Reads up to `chunk` bytes into the buffer, as ReadFile would.
std::uint32_t memory_read(tf::TextChannel& channel) {
  channel.cursor = 0;
  channel.fill = 0;
  if (++source.calls == source.failing_call) return source.code;
  std::size_t count = source.size - source.position;
  if (count > source.chunk) count = source.chunk;
  if (count > channel.capacity) count = channel.capacity;
  std::memcpy(channel.data, source.bytes + source.position, count);
  source.position += count;
  channel.fill = static_cast<std::uint32_t>(count);
  return 0;
}

std::uint32_t memory_open(tf::TextChannel& channel) {
  channel.cursor = 0;
  channel.fill = 0;
  channel.transfer_op = &memory_read;
  channel.flush_op = &tf::no_op;
  channel.close_op = &tf::no_op;
  return 0;
}

// ---- The model --------------------------------------------------------------

struct Model {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t position = 0;
  std::size_t failure_at;  // where the failing read happens; SIZE_MAX: never
  std::uint32_t code;
  bool ended = false;
  std::uint32_t result = 0;  // the pending I/O result

  std::int32_t next() {
    if (ended) return tf::eof_signal;
    if (position == failure_at) {
      failure_at = SIZE_MAX;
      result = code;
      return tf::eof_signal;
    }
    if (position == size || bytes[position] == 26) {
      ended = true;
      return tf::eof_signal;
    }
    return bytes[position++];
  }
  void put_back() { --position; }
};

struct Read {
  bool faulted;
  Extended value;
};

Read model_read_real(Model& m) {
  for (;;) {
    const std::int32_t c = m.next();
    if (c == tf::eof_signal) return {false, Extended{}};
    if (c > 32) {
      m.put_back();
      break;
    }
  }
  char token[65];
  std::size_t length = 0;
  while (length < 64) {
    const std::int32_t c = m.next();
    if (c == tf::eof_signal) break;
    if (c <= 32) {
      m.put_back();
      break;
    }
    token[length++] = static_cast<char>(c);
  }
  token[length] = '\0';
  try {
    const auto parsed = heron::realconv::parse_decimal(token);
    if (parsed.code != 0) m.result = tf::result_bad_number;
    return {false, parsed.value};
  } catch (const heron_fuzz::UnitFault&) {
    return {true, Extended{}};
  }
}

void model_skip_line(Model& m) {
  for (;;) {
    const std::int32_t c = m.next();
    if (c == tf::eof_signal || c == 10) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header) return 0;
  const std::uint32_t chunk = 1 + data[0] % 128;
  const std::uint32_t failing_call = data[1] % 8;
  const std::uint32_t code = failure_codes[data[2] % std::size(failure_codes)];
  const std::uint8_t* content = data + header;
  const std::size_t content_size = size - header;

  heron_fuzz::set_up_unit(heron_fuzz::program_control);

  // Read k (from 1) happens when the reader has used up everything the
  // earlier reads delivered: at position (k - 1) * chunk, or at the end of a
  // shorter content, as long as read k - 1 still delivered bytes (the read
  // that finds the end is the last one).
  Model model{content, content_size, 0, SIZE_MAX, code};
  if (failing_call == 1) {
    model.failure_at = 0;
  } else if (failing_call > 1 && static_cast<std::size_t>(failing_call - 2) * chunk < content_size) {
    model.failure_at = std::min<std::size_t>(static_cast<std::size_t>(failing_call - 1) * chunk,
                                             content_size);
  }
  Read expected[3];
  int reads = 0;
  while (reads < 3) {
    expected[reads] = model_read_real(model);
    if (expected[reads++].faulted) break;
  }
  const bool model_faulted = expected[reads - 1].faulted;
  if (!model_faulted) model_skip_line(model);

  source = Source{content, content_size, 0, chunk, failing_call, 0, code};
  static std::uint32_t io_result;
  io_result = 0;
  static tf::TextChannel channel;
  tf::bind_name(channel, "input.txt", io_result);
  channel.open_op = &memory_open;
  tf::open_input(channel);
  FUZZ_REQUIRE(io_result == 0);
  for (int i = 0; i < reads; ++i) {
    Extended value{};
    bool faulted = false;
    try {
      value = tf::read_real(channel);
    } catch (const heron_fuzz::UnitFault&) {
      faulted = true;
    }
    FUZZ_REQUIRE(faulted == expected[i].faulted);
    if (faulted) return 0;  // the run would end here
    if (!(value == expected[i].value)) {
      std::fprintf(stderr, "read %d differs from the token rules\n", i + 1);
      heron_fuzz::print_extended("read_real", value);
      heron_fuzz::print_extended("expected", expected[i].value);
      FUZZ_REQUIRE(!"read_real gives the value of the model's token");
    }
  }
  tf::skip_line(channel);
  if (io_result != model.result) {
    std::fprintf(stderr, "io_result %u, expected %u\n", io_result, model.result);
    FUZZ_REQUIRE(!"the pending result is the last failure's");
  }
  // What is left, and the end of the input staying final.
  for (std::size_t i = 0; i <= content_size + 1; ++i) {
    const std::int32_t got = tf::next_char(channel);
    const std::int32_t want = model.next();
    FUZZ_REQUIRE(got == want);
    if (want == tf::eof_signal && model.ended) break;
  }
  FUZZ_REQUIRE(io_result == model.result);
  if (model.ended) {
    // Final: no further read of the file is even attempted.
    const std::uint32_t calls = source.calls;
    FUZZ_REQUIRE(tf::next_char(channel) == tf::eof_signal);
    FUZZ_REQUIRE(tf::at_end_after_blanks(channel));
    FUZZ_REQUIRE(source.calls == calls);
  }
  FUZZ_REQUIRE(channel.cursor <= channel.fill && channel.fill <= tf::buffer_size);
  return 0;
}
