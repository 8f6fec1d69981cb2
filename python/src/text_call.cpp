// run_text: heron-batch's line mode from bytes to bytes. No Python object is
// made per case: the input is cut into chunks of bytes, each thread runs the
// lines that start in a chunk into that chunk's text, and the texts are
// joined into one bytes object.
#include <heron/heron.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "api.h"
#include "bindings.h"
#include "bytes_like.h"
#include "call_timer.h"
#include "parallel_run.h"
#include "signal_check.h"
#include "threads_arg.h"

namespace heron::python {
namespace {

// Chunks of input bytes: small enough to share a call among the threads,
// large enough that starting one costs nothing.
constexpr std::size_t min_chunk_bytes = 16 * 1024;
constexpr std::size_t max_chunk_bytes = 256 * 1024;

// The result lines of one chunk. It grows by doubling: an allocation now and
// then per chunk, never one per case.
class ChunkText {
 public:
  ChunkText() = default;
  ChunkText(const ChunkText&) = delete;
  ChunkText& operator=(const ChunkText&) = delete;
  ~ChunkText() { std::free(data_); }

  // Appends one result line and its LF; false when memory ran out.
  bool append(std::string_view line) {
    if (capacity_ - size_ < heron::result_line_room && !grow()) return false;
    std::memcpy(data_ + size_, line.data(), line.size());
    size_ += line.size();
    data_[size_++] = '\n';
    return true;
  }
  std::string_view text() const { return {data_, size_}; }
  void clear() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  bool grow() {
    const std::size_t capacity = std::max<std::size_t>(4096, capacity_ * 2);
    char* data = static_cast<char*>(std::realloc(data_, capacity));
    if (data == nullptr) return false;
    data_ = data;
    capacity_ = capacity;
    return true;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct TextWork {
  std::string_view input;
  std::size_t chunk_bytes;
  ChunkText* texts;
  std::atomic<bool> out_of_memory{false};
};

// A line of more than stream_above bytes, read in pieces up to its LF, so
// that neither finding its end nor running it holds up a stop request.
struct LongLine {
  std::string_view rest;  // from the line's start to the end of the input
  CallControl& control;
  std::size_t taken = 0;
  bool ended = false;  // the LF (or the input's end) was reached

  static long read(void* context, char* buffer, std::size_t size) {
    LongLine& line = *static_cast<LongLine*>(context);
    if (line.control.stop_requested()) return -1;
    if (line.ended) return 0;
    const std::size_t count = line.scan(std::min(size, stream_piece));
    std::memcpy(buffer, line.rest.data() + line.taken - count, count);
    return static_cast<long>(count);
  }

  // Takes up to `size` more bytes of the line; returns how many.
  std::size_t scan(std::size_t size) {
    const std::size_t count = std::min(size, rest.size() - taken);
    const void* feed = std::memchr(rest.data() + taken, '\n', count);
    const std::size_t part =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - (rest.data() + taken))
             : count;
    taken += part;
    ended = feed != nullptr || taken == rest.size();
    control.step();
    return part;
  }

  // The rest of the line after the program stopped reading; its length, or
  // none when a stop came first.
  bool finish() {
    while (!ended) {
      if (control.stop_requested()) return false;
      scan(stream_piece);
    }
    return true;
  }
};

// The lines that start in chunk `index`, as heron-batch splits a file: each
// LF ends a line (a CR before it stays in the line, as a separator); the
// bytes after the last LF are a line too, when there are any.
void run_chunk(void* context, std::size_t index, CallControl& control) {
  TextWork& work = *static_cast<TextWork*>(context);
  const char* data = work.input.data();
  const std::size_t size = work.input.size();
  const std::size_t begin = index * work.chunk_bytes;
  const std::size_t end = std::min(begin + work.chunk_bytes, size);
  std::size_t line = begin;
  if (begin > 0) {
    // The first line starting here follows an LF at begin - 1 or later; one
    // that starts before is the previous chunk's, however long it is.
    const void* feed = std::memchr(data + begin - 1, '\n', end - (begin - 1));
    if (feed == nullptr) return;
    line = static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
  }
  ChunkText& text = work.texts[index];
  while (line < end) {
    if (control.stop_requested()) return;
    // Its end is looked for within stream_above bytes; past that, as it runs.
    const std::size_t look = std::min(size - line, stream_above + 1);
    const void* feed = std::memchr(data + line, '\n', look);
    std::size_t line_end =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) : line + look;
    heron::Outcome outcome;
    if (feed != nullptr || line_end == size) {
      outcome = heron::run_case({data + line, line_end - line});
    } else {
      LongLine long_line{{data + line, size - line}, control};
      outcome = heron::run_case(&LongLine::read, &long_line);
      if (!long_line.finish()) return;
      line_end = line + long_line.taken;
    }
    if (!text.append(heron::result_line(outcome))) {
      work.out_of_memory = true;
      control.request_stop();
      return;
    }
    line = line_end + 1;
  }
}

PyObject* run_text(std::string_view input, PyObject* threads) {
  const unsigned workers = thread_count(threads);
  CallControl control;
  CallTimer timer(control);
  const std::size_t chunk_bytes =
      workers == 1
          ? max_chunk_bytes
          : std::clamp(input.size() / (std::size_t{workers} * 8), min_chunk_bytes, max_chunk_bytes);
  const std::size_t chunks = (input.size() + chunk_bytes - 1) / chunk_bytes;
  std::vector<ChunkText> texts(chunks);
  TextWork work{input, chunk_bytes, texts.data()};
  timer.lap(&LastCall::take_seconds);
  try {
    run_parallel(chunks, workers, chunks == 1, run_chunk, &work, control);
  } catch (const PythonError&) {
    if (!work.out_of_memory) throw;
  }
  if (work.out_of_memory) throw std::bad_alloc();
  timer.lap(&LastCall::run_seconds);

  std::size_t total = 0;
  for (const ChunkText& text : texts) total += text.text().size();
  Ref joined = Ref::take(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(total)));
  char* out = PyBytes_AsString(joined.get());
  SignalCheck signals(Phase::make);
  for (ChunkText& text : texts) {
    const std::string_view part = text.text();
    if (!part.empty()) std::memcpy(out, part.data(), part.size());
    out += part.size();
    text.clear();  // freed as soon as copied: the results are not held twice
    last_call.made = signals.count() + 1;
    signals.item();
  }
  timer.lap(&LastCall::make_seconds);
  return joined.release();
}

PyObject* run_text_entry(PyObject*, PyObject* args, PyObject* keywords) {
  PyObject* data = nullptr;
  PyObject* threads = Py_None;
  const char* names[] = {"data", "threads", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|O:run_text", const_cast<char**>(names), &data, &threads)) {
    return nullptr;
  }
  return guarded([data, threads] {
    const BytesLike held(data, "data");
    return run_text(held.bytes(), threads);
  });
}

}  // namespace

PyMethodDef text_call_methods[] = {
    {"run_text", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_text_entry)),
     METH_VARARGS | METH_KEYWORDS, "heron-batch's output for the lines of `data` (see heron.run_text)."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace heron::python
