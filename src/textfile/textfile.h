// Text channels: one text file bound to a name, read or written through a
// 128-byte buffer. No operation ends the run: a failure stores its code in
// the I/O result the channel was bound with (the run's own, which both its
// channels share) and the operation carries on as documented; the program
// checks it once after each statement.
//
// A channel is used in this order: bind_name; open_input or open_output;
// reads or writes of the matching kind; close_channel. The records own no heap
// storage and no operation allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "x87/x87.h"

namespace heron::textfile {

using x87::Extended;

// The pending I/O result: 0 until an operation fails, then the code of the
// latest failure. Never cleared by any operation.
//   102  the channel is not bound                  (open_input, open_output)
//   103  the channel is not open                   (close_channel, flush_channel, end_line)
//   104  the channel is not open for reading       (next_char and the readers above it)
//   105  the channel is not open for writing, or   (put_chars and the writers above it)
//        open_output got a handle of unknown type  (open_output)
//   106  a token read as a number is not a number  (read_real)
//   else a Windows error code from the platform layer, passed on unchanged
//        (see platform/platform_errors.h)

inline constexpr std::uint32_t result_not_bound = 102;
inline constexpr std::uint32_t result_not_open = 103;
inline constexpr std::uint32_t result_not_reading = 104;
inline constexpr std::uint32_t result_not_writing = 105;
inline constexpr std::uint32_t result_bad_number = 106;

// The 16-bit code in TextChannel::state. Any other value means never bound
// (an all-zero record is in that condition). heron never opens for
// appending, so that mode has no code here.
enum class ChannelMode : std::uint16_t {
  Closed = 0xD7B0,
  Reading = 0xD7B1,
  Writing = 0xD7B2,
};

// Every channel has CR LF lines: end_line writes CR LF, and in input a
// Ctrl-Z (26) ends the file. (No channel is ever set to another style, so
// the record keeps no field for one.)

inline constexpr std::uint32_t buffer_size = 128;
inline constexpr std::uint32_t name_size = 260;  // a name of at most 259 characters and its NUL

// What next_char yields instead of a byte when it cannot deliver one.
inline constexpr std::int32_t eof_signal = -1;

// The source of every space written for alignment.
inline constexpr std::uint32_t space_block_size = 64;
extern const char space_block[space_block_size];

struct TextChannel;
// An operation slot: 0 for success, else an I/O result code.
using ChannelOp = std::uint32_t (*)(TextChannel& channel);

struct TextChannel {
  platform::Handle os_handle;  // meaningful only while open
  ChannelMode state;
  std::uint32_t capacity;  // 128
  std::uint32_t cursor;    // reading: next byte to deliver; writing: bytes waiting
  std::uint32_t fill;      // reading: valid bytes in the buffer; 0 while writing
  std::uint8_t* data;      // always this record's own storage
  ChannelOp open_op;       // os_open
  ChannelOp transfer_op;   // os_read refills; os_write writes the waiting bytes out
  ChannelOp flush_op;      // no_op, or os_write on a character device
  ChannelOp close_op;      // os_close (no_op for a standard handle)
  void* context;           // what a host's own slots reach (a MemoryFile); null after binding
  std::uint32_t* io_result;  // where failures go (above): the run's, given at binding
  // NUL-terminated. A name too long for the field is kept as its first 260
  // characters without a NUL, which the platform's open refuses (code 206)
  // without reading further, so such a name is never cut short into another.
  char file_name[name_size];
  std::uint8_t storage[buffer_size];

  // Value-initialised and static records start all zero (not bound). A copy
  // would point `data` at the original's buffer, so there is none.
  TextChannel() = default;
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;
};

// Binding: every field zero except storage, then Closed, capacity 128,
// open_op os_open and the name with its NUL (the name field's bytes after the
// NUL are left as they were: nothing reads them); its failures go to
// `io_result`. Touches neither the file system nor io_result. A null name
// binds the empty name. (Inline: for the program's fixed names the length and
// the copy fold to constants.)
inline void bind_name(TextChannel& channel, const char* name, std::uint32_t& io_result);

// Opening: 102 on an unbound channel; an open channel is closed first.
void open_input(TextChannel& channel);
void open_output(TextChannel& channel);
// Writes the waiting bytes out (output modes), then closes the handle; a
// failed write-out leaves the channel Writing with its handle open.
void close_channel(TextChannel& channel);
// On a character device writes the waiting bytes; elsewhere does nothing.
void flush_channel(TextChannel& channel);

// A byte 0-255, or eof_signal. End of file and a Ctrl-Z are final: every
// later call yields eof_signal without asking the system.
std::int32_t next_char(TextChannel& channel);
// Skips bytes of 32 or less; true at end of file, else the next byte stays.
bool at_end_after_blanks(TextChannel& channel);
// The next token (at most 64 bytes above 32) as a number; 0.0 at end of file.
Extended read_real(TextChannel& channel);
// Consumes through the next LF, or to end of file.
void skip_line(TextChannel& channel);

// The bytes into the buffer, which goes to the system each time it fills.
inline void put_chars(TextChannel& channel, const void* bytes, std::uint32_t count);
// n spaces in blocks of 64; stops after a block when the I/O result is non-zero.
void put_spaces(TextChannel& channel, std::int32_t count);
// The text right-aligned in `width` (a shorter width writes the text alone).
inline void write_string(TextChannel& channel, std::string_view text, std::int32_t width);
void write_real(TextChannel& channel, Extended value, std::int32_t width, std::int32_t decimals);
// CR LF, then flush_channel.
inline void end_line(TextChannel& channel);

// The operations the slots hold. Exposed so that a test can wrap a slot.
std::uint32_t os_open(TextChannel& channel);
// os_open with the file named in `folder` (a host's slot of a case in a folder).
std::uint32_t os_open_in(TextChannel& channel, const platform::Folder* folder);
std::uint32_t os_read(TextChannel& channel);
std::uint32_t os_write(TextChannel& channel);
std::uint32_t os_close(TextChannel& channel);
std::uint32_t no_op(TextChannel& channel);

// ---- Memory files: a channel whose input.txt is a caller's bytes or source
// and whose output.txt is a caller's buffer, through the same slots. The
// host puts open_memory_input and open_memory_output in the open slots and
// points the channels' context at one MemoryFile, which lives as long as the
// run: a run's files are its own, whatever else runs on the thread.
struct MemoryFile {
  // Input: with `read`, a source (up to `size` bytes into `buffer`, their
  // count; 0 at the end; negative: a failing read, which fails as a failing
  // read of the file does); without, the `left` bytes at `next`, which never
  // fail: the open takes them at once, and plants the end of the file (a
  // Ctrl-Z) behind them when they fit with room to spare, as the refill
  // that would meet the end plants it.
  long (*read)(void* context, char* buffer, std::size_t size);
  void* read_context;
  const char* next;
  std::size_t left;
  // Output: what the channel writes, kept in `output` (bytes past
  // `output_room` are dropped); `output_opened` once output.txt was opened.
  std::uint8_t* output;
  std::uint32_t output_room;
  std::uint32_t output_size;
  bool output_opened;
};
std::uint32_t open_memory_input(TextChannel& channel);
std::uint32_t open_memory_output(TextChannel& channel);
// Keeps `count` bytes written to a channel in its MemoryFile's output (a
// host that writes a real file and keeps a copy).
void keep_output(TextChannel& channel, const std::uint8_t* bytes, std::uint32_t count);

// ---- Binding, inline (see bind_name above).

inline void bind_name(TextChannel& channel, const char* name, std::uint32_t& io_result) {
  // Every field but the buffer's bytes starts from zero; of the name field,
  // only the name and its NUL are written: nothing reads past the NUL (the
  // open stops there), and clearing all 260 bytes cost more than the rest of
  // binding a channel.
  channel.os_handle = 0;
  channel.cursor = 0;
  channel.fill = 0;
  channel.transfer_op = nullptr;
  channel.flush_op = nullptr;
  channel.close_op = nullptr;
  channel.context = nullptr;
  channel.io_result = &io_result;

  channel.data = channel.storage;
  channel.state = ChannelMode::Closed;
  channel.capacity = buffer_size;
  channel.open_op = os_open;

  // At most name_size bytes are copied; a name that leaves no room for the
  // NUL stays unterminated so that the open refuses it (see file_name).
  // (The length by strlen, which the compiler folds for the program's literal
  // names where strnlen stays a call, then bounded.)
  const std::size_t whole = name != nullptr ? std::char_traits<char>::length(name) : 0;
  const std::size_t length = whole < name_size ? whole : name_size;
  std::memcpy(channel.file_name, name != nullptr ? name : "", length);
  if (length < name_size) channel.file_name[length] = '\0';
}

// ---- The writers, inline: a run writes three short texts, and the calls
// and memcpy calls cost more than the copies.

namespace detail {

// n <= 32 bytes by a few fixed-size moves, overlapping where n is not a
// power of two.
inline void copy_short(std::uint8_t* to, const void* bytes, std::uint32_t n) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  if (n >= 16) {
    std::uint8_t head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// put_chars the whole way: any count, a full buffer written out, a channel
// not open for writing.
void put_chars_through(TextChannel& channel, const void* bytes, std::uint32_t count);

}  // namespace detail

inline void put_chars(TextChannel& channel, const void* bytes, std::uint32_t count) {
  // A short text that leaves the buffer short of full.
  if (channel.state == ChannelMode::Writing && count <= 32 &&
      count < channel.capacity - channel.cursor) [[likely]] {
    detail::copy_short(channel.data + channel.cursor, bytes, count);
    channel.cursor += count;
    return;
  }
  detail::put_chars_through(channel, bytes, count);
}

inline void write_string(TextChannel& channel, std::string_view text, std::int32_t width) {
  // In 64 bits: a very negative width minus the length must not wrap.
  const std::int64_t padding =
      static_cast<std::int64_t>(width) - static_cast<std::int64_t>(text.size());
  if (padding > 0) put_spaces(channel, static_cast<std::int32_t>(padding));
  // The text goes out even when the spaces failed.
  put_chars(channel, text.data(), static_cast<std::uint32_t>(text.size()));
}

inline void end_line(TextChannel& channel) {
  put_chars(channel, "\r\n", 2);
  flush_channel(channel);  // even when the line break failed
}

}  // namespace heron::textfile
