// The operating-system services heron needs, in the shape of the Windows
// calls the legacy program made (CreateFileA, ReadFile, WriteFile,
// CloseHandle, GetFileType, GetLastError, GetStdHandle, ExitProcess), with
// Windows error codes. The POSIX implementation gives them the semantics the
// text channels rely on; see platform_errors.h for the mapping of failures.
//
// Every call is async-signal-safe where the underlying system call is, so the
// fault report may use write_file, get_std_handle and exit_process.
#pragma once

#include <cstdint>

namespace heron::platform {

// A file handle as the channels hold it: 32 bits, like a Windows handle value.
using Handle = std::uint32_t;
inline constexpr Handle invalid_handle = 0xFFFFFFFFu;  // INVALID_HANDLE_VALUE

enum class Access : std::uint32_t {
  read = 0x80000000u,   // GENERIC_READ
  write = 0x40000000u,  // GENERIC_WRITE
};

enum class Disposition : std::uint32_t {
  create_always = 2,  // create, or truncate an existing file to length 0
  open_existing = 3,
};

enum class FileType : std::uint32_t {
  unknown = 0,  // FILE_TYPE_UNKNOWN
  disk = 1,     // FILE_TYPE_DISK: regular files, and anything not below
  character = 2,  // FILE_TYPE_CHAR: a character device
  pipe = 3,     // FILE_TYPE_PIPE
};

enum class StdHandle { input, output, error };

// A folder that create_file names files in, as the current directory is for
// a run in its own process; the current directory changes nowhere. A case
// holds its own, so that threads may run in different folders at once. Set by
// open_folder (or open_folder_at), released by close_folder.
struct Folder {
#if defined(_WIN32)
  char path[260];  // put before each name (MAX_PATH, the NUL included)
  bool too_long;   // the folder's name did not fit: every open fails
#else
  int descriptor;  // AT_FDCWD, the folder's, or -1 when it could not be opened
  bool owned;      // opened by open_folder, so closed by close_folder
  int failure;     // why the folder could not be opened (an errno value), or 0
  bool regular_files_only;
#endif
};

// CreateFileA with share mode FILE_SHARE_READ, no security attributes,
// FILE_ATTRIBUTE_NORMAL and no template. While a handle is open for writing
// no other open of the same file succeeds (error 32); while one is open for
// reading, another may read but none may write. invalid_handle on failure,
// with the code in last_error(). At most 260 bytes of `name` are read: a name
// with no NUL among them (260 characters or more) is refused with 206. The
// name is in `folder`; without one, in the current directory.
Handle create_file(const char* name, Access access, Disposition disposition,
                   const Folder* folder = nullptr);
// ReadFile: up to `count` bytes; *done = 0 at end of file.
bool read_file(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* done);
// WriteFile: all `count` bytes, or failure.
bool write_file(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t* done);
bool close_handle(Handle handle);
FileType get_file_type(Handle handle);
// GetLastError: the Windows code of this thread's last failed call.
std::uint32_t last_error();
Handle get_std_handle(StdHandle which);
// At start-up: a standard handle that is closed is opened on the null device,
// so that no file the run opens later can take its place and receive what is
// meant for it (a report on standard output). On Windows nothing is needed:
// an absent standard handle is never reused by create_file.
void open_missing_standard_handles();
// ExitProcess: ends the process at once with `status` (no clean-up runs).
[[noreturn]] void exit_process(std::uint32_t status);

// `folder` the folder named `name`. One that cannot be opened makes every
// create_file in it fail with the code of that failure. nullptr: the current
// directory.
void open_folder(Folder& folder, const char* name);
// Closes what open_folder opened.
void close_folder(Folder& folder);

#if !defined(_WIN32)
// The same with a folder the caller holds open (a directory descriptor; one
// opened with O_PATH will do). Names are opened relative to it with openat,
// so renaming or replacing a folder on its path afterwards cannot redirect
// the run elsewhere. The descriptor stays the caller's: close_folder leaves
// it open, and it must stay open while `folder` is used. A negative one
// fails every create_file in it with 6.
// `regular_files_only`: create_file opens without waiting (a FIFO with no
// writer or reader) and refuses anything but a regular file or a folder with
// 21 (not ready), so a run never waits for ever on a FIFO, reads a device
// without end or writes into one; for writing it follows no link either (21
// too).
void open_folder_at(Folder& folder, int descriptor, bool regular_files_only = false);

// Holds a file a caller opened itself (not through create_file) under the
// sharing rules create_file keeps, as if create_file had opened it with
// `access`: held for writing, every create_file of the same file (by any name
// or link, in this process or another) fails with 32; held for reading, every
// create_file for writing does. The hold ends when the descriptor is closed.
// 0, or the code create_file would give: 32 when another open already holds
// the file against this one. A character device, or a file system without
// locks, is not held, and that is 0 too. (On Windows the system's own share
// modes do this: a file open for writing refuses heron's opens already.)
std::uint32_t hold_file(Handle handle, Access access);

// SIGPIPE and SIGXFSZ blocked on the calling thread until the matching end
// (the calls nest; the end unblocks only what the begin blocked). Meanwhile
// write_file leaves out its own blocking of the two around each write (two
// system calls a write), and a failed write still takes the signal it raised
// off the thread's pending set, so it fails with its code only (one of the
// two sent to the thread meanwhile waits for the end, or goes with the one a
// failed write raised, as signals of one kind merge). The thread must keep
// both blocked until the end. Begun while the thread had either
// blocked already (a signal may be pending from before, and must stay so),
// every write keeps its own care as without the block.
void begin_write_signal_block();
void end_write_signal_block();
#endif

}  // namespace heron::platform
