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

// CreateFileA with share mode FILE_SHARE_READ, no security attributes,
// FILE_ATTRIBUTE_NORMAL and no template. While a handle is open for writing
// no other open of the same file succeeds (error 32); while one is open for
// reading, another may read but none may write. invalid_handle on failure,
// with the code in last_error(). At most 260 bytes of `name` are read: a name
// with no NUL among them (260 characters or more) is refused with 206.
Handle create_file(const char* name, Access access, Disposition disposition);
// ReadFile: up to `count` bytes; *done = 0 at end of file.
bool read_file(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* done);
// WriteFile: all `count` bytes, or failure.
bool write_file(Handle handle, const void* buffer, std::uint32_t count, std::uint32_t* done);
bool close_handle(Handle handle);
FileType get_file_type(Handle handle);
// GetLastError: the Windows code of this thread's last failed call.
std::uint32_t last_error();
Handle get_std_handle(StdHandle which);
// ExitProcess: ends the process at once with `status` (no clean-up runs).
[[noreturn]] void exit_process(std::uint32_t status);

// The folder that this thread's create_file names a file in, as the current
// directory is for a run in its own process; the current directory changes
// nowhere. A folder that cannot be opened makes every later create_file of
// the thread fail with the code of that failure. nullptr: the current
// directory again. Per thread, so that threads may run in different folders.
void set_base_folder(const char* folder);

}  // namespace heron::platform
