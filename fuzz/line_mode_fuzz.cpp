// heron-batch's line mode over arbitrary bytes: the engine's results must be
// the library's, line by line, for a split of the input on line feeds done
// here without the engine (the last piece a line when not empty).
//
// Input: byte 0 picks the batch size in bytes (1 to 64, so lines longer than
// a batch, and so streamed, are common), byte 1 the lines per batch (1 to 8)
// and the piece size each read delivers (1 to 32); the rest is the input.
#include <heron/heron.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "batch/line_engine.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t header = 2;

class MemorySource : public heron::batch::ByteSource {
 public:
  MemorySource(std::string_view bytes, std::size_t piece)
      : ByteSource(heron::batch::Target::standard_input()), bytes_(bytes), piece_(piece) {}
  long read(char* buffer, std::size_t size, int&) override {
    const std::size_t count = std::min({size, piece_, bytes_.size() - taken_});
    bytes_.copy(buffer, count, taken_);
    taken_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t taken_ = 0;
};

class StringSink final : public heron::batch::ResultSink {
 public:
  std::string results;
  std::optional<heron::batch::Failure> take(std::string_view lines, std::size_t,
                                            std::uint64_t) override {
    results += lines;
    return std::nullopt;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header) return 0;
  const heron::batch::LineLimits limits{1 + data[0] % 64u, 1 + data[1] % 8u};
  const std::size_t piece = 1 + (data[1] >> 3) % 32u;
  const std::string_view input(reinterpret_cast<const char*>(data + header), size - header);

  std::string expected;
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    expected += heron::result_line(heron::run_case(input.substr(start, end - start)));
    expected += '\n';
    start = end + 1;
  }

  // One thread (the reader runs the batches) and two workers.
  for (unsigned threads : {1u, 2u}) {
    StringSink sink;
    heron::batch::LineEngine engine(threads, limits, sink);
    MemorySource source(input, piece);
    FUZZ_REQUIRE(!engine.feed(source));
    FUZZ_REQUIRE(!engine.finish());
    FUZZ_REQUIRE(sink.results == expected);
  }
  return 0;
}
