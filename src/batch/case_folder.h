// One case folder of tree mode: what kind of input.txt it holds, and heron
// run there. On POSIX a case is run relative to a descriptor of its folder
// taken when the walk found it, so renaming or replacing folders afterwards
// cannot move the case elsewhere; on Windows it is run by its name.
#pragma once

#include <heron/heron.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace heron::batch {

// A case runs when its input.txt is a regular file, a folder, or no file at
// all (heron reports what it finds), and its output.txt a regular file,
// a folder or none. One whose input would block or never end (a FIFO, a
// device, a socket), or whose output.txt is a link (to anything: a link in a
// case folder is not followed for writing) or no regular file, is not run,
// and is reported with what its file is.
enum class FolderKind : std::uint8_t {
  runnable,
  input_fifo,
  input_character_device,
  input_block_device,
  input_socket,
  output_link,
  output_fifo,
  output_character_device,
  output_block_device,
  output_socket,
};
inline constexpr std::size_t folder_kinds = 10;

// "input.txt a FIFO", "output.txt a link", ...: what the summary says.
std::string_view kind_words(FolderKind kind);
// "input.txt is a FIFO", ...: what the report says of a case not run.
std::string_view not_run_reason(FolderKind kind);

// A descriptor of the folder for a case that runs later: a duplicate of the
// walk's (POSIX), or -1 (Windows, and when none is left: errno tells why).
int keep_folder(int descriptor);
void release_folder(int descriptor);

// The kind of the folder's input.txt and output.txt, asked before the case
// would run unless the walk listed both as regular files (or no output.txt).
FolderKind folder_kind(const char* name, int descriptor);
// heron run in the folder: by its descriptor where there is one, refusing an
// input.txt or output.txt of another kind (error 21) should one have been
// put in place since folder_kind looked.
Outcome run_case_folder(const char* name, int descriptor);
// Error 21 is what that refusal gives: a case ending with it is asked its
// kind again.
inline constexpr int refused_input_status = 21;

// How many folder descriptors tree mode may hold for cases waiting to run,
// with `workers` threads running cases (each of which opens two files) and
// the walks' own descriptors set aside. Raises the soft limit on descriptors
// to the hard one first. Unbounded on Windows.
std::size_t folder_descriptor_budget(unsigned workers);

}  // namespace heron::batch
