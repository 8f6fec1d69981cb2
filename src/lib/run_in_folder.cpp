// run_in_folder: the program with the real platform layer, its names relative
// to a folder the case holds, with a copy of what it writes to output.txt kept
// in the outcome.
#include "heron/heron.h"
#include "lib/hosted_run.h"
#include "platform/platform.h"
#include "textfile/textfile.h"

namespace heron {
namespace {

using textfile::TextChannel;

// The channels' context of a case in a folder: the copy of output.txt, and
// the folder its names are in.
struct FolderFiles : textfile::MemoryFile {
  platform::Folder folder;
};

const platform::Folder* folder_of(const TextChannel& channel) {
  return &static_cast<FolderFiles*>(static_cast<textfile::MemoryFile*>(channel.context))->folder;
}

// Writes as os_write does, and keeps the bytes the file accepted.
std::uint32_t write_and_record(TextChannel& channel) {
  const std::uint32_t count = channel.cursor;
  const std::uint32_t result = textfile::os_write(channel);
  if (result == 0) textfile::keep_output(channel, channel.data, count);
  return result;
}

std::uint32_t open_input(TextChannel& channel) { return textfile::os_open_in(channel, folder_of(channel)); }

std::uint32_t open_output(TextChannel& channel) {
  const std::uint32_t result = textfile::os_open_in(channel, folder_of(channel));
  // A file of unknown type is refused after it was created or truncated.
  if (result == 0 || result == textfile::result_not_writing) {
    static_cast<textfile::MemoryFile*>(channel.context)->output_opened = true;
  }
  if (result == 0) {
    channel.transfer_op = write_and_record;
    if (channel.flush_op == textfile::os_write) channel.flush_op = write_and_record;
  }
  return result;
}

constexpr run::RunHost folder_host{&open_input, &open_output, &lib::end_case};

// The run in `files.folder`, which it closes.
Outcome run_in(FolderFiles& files) {
  const Outcome outcome = lib::run_with_file(folder_host, files);
  platform::close_folder(files.folder);
  return outcome;
}

}  // namespace

Outcome run_in_folder(const char* folder) noexcept {
  FolderFiles files{};
  platform::open_folder(files.folder, folder);
  return run_in(files);
}

#if !defined(_WIN32)
Outcome run_in_folder_at(int folder_descriptor, bool regular_input_only) noexcept {
  FolderFiles files{};
  platform::open_folder_at(files.folder, folder_descriptor, regular_input_only);
  return run_in(files);
}

bool hold_file(int descriptor, bool for_writing) noexcept {
  if (descriptor < 0) return false;
  const platform::Access access = for_writing ? platform::Access::write : platform::Access::read;
  return platform::hold_file(static_cast<platform::Handle>(descriptor), access) == 0;
}

WriteSignalsBlocked::WriteSignalsBlocked() noexcept {
  platform::begin_write_signal_block();
}

WriteSignalsBlocked::~WriteSignalsBlocked() {
  platform::end_write_signal_block();
}
#endif

}  // namespace heron
