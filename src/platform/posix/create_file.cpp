// CreateFileA with share mode FILE_SHARE_READ, on POSIX.
//
// The share mode is emulated with flock(): a reader holds a shared lock and a
// writer an exclusive one, both taken without waiting, so while one handle
// writes a file every other open of it (in this or another process) fails
// with 32, and readers only exclude writers. Character devices (a terminal,
// /dev/null) are shared by nature and are not locked. A file system that
// offers no locks is used unlocked rather than refused.
//
// CREATE_ALWAYS never passes O_TRUNC: the file is truncated only once the
// lock is held and the read-only test has passed, so an open that is refused
// leaves the bytes of the file as they were. A file this open created is cut
// too: between its creation and the lock another run may have opened it,
// written a line and closed it (Windows creates and checks sharing in one
// step, so there the gap does not exist).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform_errors.h"
#include "platform/posix/posix_internal.h"

namespace heron::platform {
namespace {

// A failed O_CREAT | O_EXCL after the file vanished (or through a dangling
// symbolic link) is retried this often before a plain O_CREAT is used.
constexpr int create_attempts = 8;

// For ENOENT: 2 when the directory part of the name exists, 3 when a
// directory on the way is missing, as Windows tells the two apart.
std::uint32_t missing_name_error(const Folder* folder, const char* name, std::size_t length) {
  std::size_t end = length;
  while (end > 0 && name[end - 1] != '/') --end;
  if (end == 0) return error_file_not_found;  // a name in the current directory
  char directory[max_name_length + 1];
  const std::size_t dir_length = end > 1 ? end - 1 : 1;  // "/x" has the directory "/"
  std::memcpy(directory, name, dir_length);
  directory[dir_length] = '\0';
  struct stat st;
  return fstatat(posix::folder_descriptor(folder), directory, &st, 0) == 0 && S_ISDIR(st.st_mode)
             ? error_file_not_found
             : error_path_not_found;
}

int open_retrying(const Folder* folder, const char* name, int flags) {
  return posix::retry_interrupted([&] { return posix::open_in_folder(folder, name, flags); });
}

struct Opened {
  int fd;
  bool created;  // this call made the file, so its mode bits do not make it read-only
};

Opened open_descriptor(const Folder* folder, const char* name, int flags,
                       Disposition disposition) {
  for (int attempt = 0;; ++attempt) {
    const int fd = open_retrying(folder, name, flags);
    if (fd >= 0 || errno != ENOENT || disposition == Disposition::open_existing) {
      return Opened{fd, false};
    }
    if (attempt == create_attempts) return Opened{open_retrying(folder, name, flags | O_CREAT), false};
    const int made = open_retrying(folder, name, flags | O_CREAT | O_EXCL);
    if (made >= 0 || errno != EEXIST) return Opened{made, made >= 0};
  }
}

// 0, or the code for a lock held by another open.
std::uint32_t take_share_lock(int fd, bool writing) {
  const int operation = (writing ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (posix::retry_interrupted([&] { return flock(fd, operation); }) == 0) return 0;
  if (errno == EWOULDBLOCK) return error_sharing_violation;
  if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return 0;
  return posix::error_from_errno(errno);
}

Handle refuse(int fd, std::uint32_t code) {
  if (fd >= 0) close(fd);
  posix::set_last_error(code);
  return invalid_handle;
}

}  // namespace

Handle create_file(const char* name, Access access, Disposition disposition, const Folder* folder) {
  const bool writing = access == Access::write;
  if (const std::uint32_t injected =
          detail::take_injected_failure(writing ? CallKind::open_output : CallKind::open_input)) {
    return refuse(-1, injected);
  }
  if ((!writing && access != Access::read) ||
      (disposition != Disposition::create_always && disposition != Disposition::open_existing)) {
    return refuse(-1, error_invalid_parameter);
  }
  // Never read past the 260-byte name field of a channel.
  const std::size_t length = name == nullptr ? 0 : strnlen(name, max_name_length + 1);
  if (length > max_name_length) return refuse(-1, error_filename_too_long);
  if (length == 0) return refuse(-1, error_path_not_found);

  // A file that must be a regular one is opened without waiting for a FIFO's
  // other end, and looked at before anything is read or written; an output
  // that must be is not reached through a link either.
  const bool regular_only = folder != nullptr && folder->regular_files_only;
  const int flags = (writing ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY |
                    (regular_only ? O_NONBLOCK : 0) | (regular_only && writing ? O_NOFOLLOW : 0);
  const Opened opened = open_descriptor(folder, name, flags, disposition);
  if (opened.fd < 0) {
    const int error = errno;
    // A link (ELOOP under O_NOFOLLOW) or a FIFO nobody reads (ENXIO).
    if (regular_only && writing && (error == ELOOP || error == ENXIO)) {
      return refuse(-1, error_not_ready);
    }
    return refuse(
        -1, error == ENOENT ? missing_name_error(folder, name, length) : posix::error_from_errno(error));
  }
  const int fd = opened.fd;
  struct stat st;
  if (fstat(fd, &st) != 0) return refuse(fd, posix::error_from_errno(errno));
  // Windows opens no directory as a file (for writing, open() said EISDIR).
  if (S_ISDIR(st.st_mode)) return refuse(fd, error_access_denied);
  // The non-blocking open stays so: a regular file's reads never wait
  // anyway, and read_file waits as a blocking read would should one say
  // EAGAIN.
  if (regular_only && !S_ISREG(st.st_mode)) return refuse(fd, error_not_ready);
  // A file that grants write permission to nobody is read-only, and Windows
  // refuses to write a read-only file whatever the caller's rights; root's
  // open() would have succeeded.
  if (writing && !opened.created && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return refuse(fd, error_access_denied);
  }
  detail::reach(writing ? CallKind::open_output : CallKind::open_input, Moment::opened);
  if (!S_ISCHR(st.st_mode)) {
    if (const std::uint32_t code = take_share_lock(fd, writing)) return refuse(fd, code);
  }
  // The length is decided only under the lock, whoever created the file.
  if (disposition == Disposition::create_always && S_ISREG(st.st_mode) &&
      posix::retry_interrupted([&] { return ftruncate(fd, 0); }) != 0) {
    return refuse(fd, posix::error_from_errno(errno));
  }
  posix::remember_handle(fd, writing, posix::file_type_of(st));
  return static_cast<Handle>(fd);
}

std::uint32_t hold_file(Handle handle, Access access) {
  const int fd = posix::descriptor(handle);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return posix::error_from_errno(fd < 0 ? EBADF : errno);
  if (S_ISCHR(st.st_mode)) return 0;
  return take_share_lock(fd, access == Access::write);
}

}  // namespace heron::platform
