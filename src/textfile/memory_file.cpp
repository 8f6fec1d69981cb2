// Memory files (textfile.h): input.txt from a caller's bytes or source,
// output.txt into a caller's buffer, behind the channels' ordinary slots.
#include "platform/platform_errors.h"
#include "textfile/textfile.h"

namespace heron::textfile {
namespace {

constexpr std::uint8_t ctrl_z = 26;

MemoryFile& file_of(const TextChannel& channel) {
  return *static_cast<MemoryFile*>(channel.context);
}

// memcpy, with the short copies of a case (a line of input, the output's
// line) inline: the call costs more than the copy.
void copy_bytes(std::uint8_t* to, const void* from, std::size_t n) {
  const auto* in = static_cast<const std::uint8_t*>(from);
  if (n <= 32) {
    detail::copy_short(to, in, static_cast<std::uint32_t>(n));
  } else if (n <= 64) {
    detail::copy_short(to, in, 32);
    detail::copy_short(to + n - 32, in + n - 32, 32);
  } else {
    std::memcpy(to, in, n);
  }
}

// The transfer slot of the input: the next bytes of the source.
std::uint32_t read_memory(TextChannel& channel) {
  MemoryFile& file = file_of(channel);
  channel.cursor = 0;
  channel.fill = 0;
  if (file.read == nullptr) {
    const std::size_t count = file.left < channel.capacity ? file.left : channel.capacity;
    copy_bytes(channel.data, file.next, count);
    file.next += count;
    file.left -= count;
    channel.fill = static_cast<std::uint32_t>(count);
    return 0;
  }
  const long count = file.read(file.read_context, reinterpret_cast<char*>(channel.data), channel.capacity);
  if (count < 0) return platform::error_data;
  channel.fill = static_cast<std::uint32_t>(
      static_cast<unsigned long>(count) < channel.capacity ? count : channel.capacity);
  return 0;
}

// The transfer slot of the output: the waiting bytes to the file's buffer.
std::uint32_t write_memory(TextChannel& channel) {
  keep_output(channel, channel.data, channel.cursor);
  channel.cursor = 0;
  return 0;
}

std::uint32_t close_memory(TextChannel& channel) {
  channel.state = ChannelMode::Closed;
  return 0;
}

void open_memory(TextChannel& channel, ChannelOp transfer) {
  channel.cursor = 0;
  channel.fill = 0;
  channel.transfer_op = transfer;
  channel.flush_op = no_op;
  channel.close_op = close_memory;
}

}  // namespace

// As os_open, a memory file always opens, of the disk kind. Bytes in memory
// are taken at the open: they give the same bytes to the same reads whenever
// asked, and the first side then converts in place like the others instead
// of taking the byte path through the refill; with the end of the file
// planted behind them, a last token without a line end (every line
// heron-batch hands over) ends in the buffer and converts in place, and the
// line skip stops at the Ctrl-Z.
std::uint32_t open_memory_input(TextChannel& channel) {
  open_memory(channel, read_memory);
  const MemoryFile& file = file_of(channel);
  if (file.read == nullptr) {
    read_memory(channel);  // 0: the bytes never fail
    if (file.left == 0 && channel.fill < channel.capacity) channel.data[channel.fill++] = ctrl_z;
  }
  return 0;
}

std::uint32_t open_memory_output(TextChannel& channel) {
  open_memory(channel, write_memory);
  file_of(channel).output_opened = true;
  return 0;
}

void keep_output(TextChannel& channel, const std::uint8_t* bytes, std::uint32_t count) {
  MemoryFile& file = file_of(channel);
  // The program writes one short line; bytes beyond the buffer cannot occur
  // and would be dropped rather than overrun it.
  const std::uint32_t room = file.output_room - file.output_size;
  const std::uint32_t taken = count < room ? count : room;
  copy_bytes(file.output + file.output_size, bytes, taken);
  file.output_size += taken;
}

}  // namespace heron::textfile
