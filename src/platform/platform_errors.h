// The Windows error codes that last_error() gives, and which failures of the
// POSIX layer produce each. The text channels pass these codes on unchanged
// into io_result, and the run ends with their low eight bits as its error
// number and exit status, so every code here is non-zero and all but one fit
// in eight bits.
//
// | Code | Windows name                 | POSIX failures mapped to it                             |
// |------|------------------------------|---------------------------------------------------------|
// |    2 | ERROR_FILE_NOT_FOUND         | ENOENT when the name's directory exists                 |
// |    3 | ERROR_PATH_NOT_FOUND         | ENOENT with a missing directory component; ENOTDIR;     |
// |      |                              | the empty name                                          |
// |    4 | ERROR_TOO_MANY_OPEN_FILES    | EMFILE, ENFILE                                          |
// |    5 | ERROR_ACCESS_DENIED          | EACCES, EPERM, EISDIR; a directory opened for reading;  |
// |      |                              | an existing file opened for writing whose mode grants   |
// |      |                              | write permission to nobody (refused even for root, as a |
// |      |                              | read-only file is on Windows)                           |
// |    6 | ERROR_INVALID_HANDLE         | EBADF; a handle that is no descriptor                   |
// |    8 | ERROR_NOT_ENOUGH_MEMORY      | ENOMEM                                                  |
// |   19 | ERROR_WRITE_PROTECT          | EROFS                                                   |
// |   21 | ERROR_NOT_READY              | ENXIO, ENODEV (a device or socket that cannot be opened)|
// |   23 | ERROR_CRC (data error)       | EIO                                                     |
// |   31 | ERROR_GEN_FAILURE            | every errno value not named in this table               |
// |   32 | ERROR_SHARING_VIOLATION      | the file's lock is held by another open (see            |
// |      |                              | create_file); ETXTBSY                                   |
// |   87 | ERROR_INVALID_PARAMETER      | EINVAL; an Access or Disposition value not defined      |
// |  109 | ERROR_BROKEN_PIPE            | never produced on POSIX (a reader sees end of file)     |
// |  112 | ERROR_DISK_FULL              | ENOSPC, EDQUOT, EFBIG (also past RLIMIT_FSIZE)          |
// |  206 | ERROR_FILENAME_EXCED_RANGE   | ENAMETOOLONG; a name of 260 characters or more          |
// |  232 | ERROR_NO_DATA                | EPIPE: writing to a pipe nobody reads                   |
// | 1921 | ERROR_CANT_RESOLVE_FILENAME  | ELOOP (reported by the run as 1921 mod 256 = 129)       |
#pragma once

#include <cstdint>

namespace heron::platform {

inline constexpr std::uint32_t error_file_not_found = 2;
inline constexpr std::uint32_t error_path_not_found = 3;
inline constexpr std::uint32_t error_too_many_open_files = 4;
inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_invalid_handle = 6;
inline constexpr std::uint32_t error_not_enough_memory = 8;
inline constexpr std::uint32_t error_write_protect = 19;
inline constexpr std::uint32_t error_not_ready = 21;
inline constexpr std::uint32_t error_data = 23;
inline constexpr std::uint32_t error_general_failure = 31;
inline constexpr std::uint32_t error_sharing_violation = 32;
inline constexpr std::uint32_t error_invalid_parameter = 87;
inline constexpr std::uint32_t error_broken_pipe = 109;
inline constexpr std::uint32_t error_disk_full = 112;
inline constexpr std::uint32_t error_filename_too_long = 206;
inline constexpr std::uint32_t error_no_data = 232;
inline constexpr std::uint32_t error_cannot_resolve_name = 1921;

// A name handed to create_file has at most this many characters before its
// NUL (the 260-byte name field of a text channel). create_file reads no more
// than max_name_length + 1 bytes of a name.
inline constexpr std::uint32_t max_name_length = 259;

}  // namespace heron::platform
