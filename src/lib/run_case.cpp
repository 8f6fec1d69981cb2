// run_case: the program with input.txt read from a caller's source and
// output.txt written to memory, through the channels' ordinary slots.
#include <cstring>

#include "heron/heron.h"
#include "lib/hosted_run.h"
#include "platform/platform_errors.h"
#include "textfile/textfile.h"

namespace heron {
namespace {

using textfile::TextChannel;

// The transfer slot of the input: the next bytes of the caller's source.
std::uint32_t read_source(TextChannel& channel) {
  channel.cursor = 0;
  channel.fill = 0;
  lib::ActiveCase& active = lib::active_case();
  if (active.read == nullptr) return 0;  // an empty input
  const long count =
      active.read(active.read_context, reinterpret_cast<char*>(channel.data), channel.capacity);
  // A failing source fails as a failing read of the file does.
  if (count < 0) return platform::error_data;
  channel.fill = static_cast<std::uint32_t>(
      static_cast<unsigned long>(count) < channel.capacity ? count : channel.capacity);
  return 0;
}

// The transfer slot of the output: the waiting bytes to the outcome.
std::uint32_t write_memory(TextChannel& channel) {
  lib::record_output(*lib::active_case().outcome, channel.data, channel.cursor);
  channel.cursor = 0;
  return 0;
}

std::uint32_t close_memory(TextChannel& channel) {
  channel.state = textfile::ChannelMode::Closed;
  return 0;
}

// What both open slots do: an empty buffer, the given transfer slot, and the
// memory channel's flush and close.
void open_memory(TextChannel& channel, textfile::ChannelOp transfer) {
  channel.cursor = 0;
  channel.fill = 0;
  channel.transfer_op = transfer;
  channel.flush_op = textfile::no_op;
  channel.close_op = close_memory;
}

// The open slots: as os_open, with a source and a memory file that always
// open, of the disk kind.
std::uint32_t open_input(TextChannel& channel) {
  open_memory(channel, read_source);
  return 0;
}

std::uint32_t open_output(TextChannel& channel) {
  open_memory(channel, write_memory);
  lib::active_case().outcome->output_written = true;
  return 0;
}

}  // namespace

const run::RunHost lib::memory_host{&open_input, &open_output, &lib::end_case};

namespace {

constexpr std::uint8_t ctrl_z = 26;

// For bytes in memory, the open slot also does the first refill at once: a
// source that cannot fail gives the same bytes to the same reads whenever it
// is asked, and the first side then converts in place like the others
// instead of taking the byte path through the refill.
//
// When that refill took every byte with room to spare, the end of the file
// is planted behind them now, as the refill that would meet it plants it: a
// Ctrl-Z, which every reader treats as the end and never passes. A last
// token without a line end (every line heron-batch hands over) then ends in
// the buffer and converts in place, and the line skip stops at the Ctrl-Z,
// where both would otherwise go the byte path to a refill that finds nothing.
std::uint32_t open_input_filled(TextChannel& channel) {
  open_memory(channel, read_source);
  read_source(channel);  // 0: the bytes never fail
  if (static_cast<const lib::Bytes*>(lib::active_case().read_context)->left == 0 &&
      channel.fill < channel.capacity) {
    channel.data[channel.fill++] = ctrl_z;
  }
  return 0;
}

constexpr run::RunHost bytes_host{&open_input_filled, &open_output, &lib::end_case};

}  // namespace

long lib::read_bytes(void* context, char* buffer, std::size_t size) {
  auto& bytes = *static_cast<Bytes*>(context);
  const std::size_t count = size < bytes.left ? size : bytes.left;
  copy_bytes(buffer, bytes.next, count);
  bytes.next += count;
  bytes.left -= count;
  return static_cast<long>(count);
}

namespace {

Outcome run_hosted_case(const run::RunHost& host, ReadInput read, void* context) {
  Outcome outcome;
  // Members set one by one: a braced initialiser would clear the jump
  // buffer's 200 bytes, which setjmp fills anyway.
  lib::ActiveCase active;
  active.outcome = &outcome;
  active.read = read;
  active.read_context = context;
  lib::run_hosted(host, active);
  return outcome;
}

}  // namespace

Outcome run_case(ReadInput read, void* context) noexcept {
  return run_hosted_case(lib::memory_host, read, context);
}

Outcome run_case(std::string_view input) noexcept {
  lib::Bytes bytes{input.data(), input.size()};
  return run_hosted_case(bytes_host, &lib::read_bytes, &bytes);
}

}  // namespace heron
