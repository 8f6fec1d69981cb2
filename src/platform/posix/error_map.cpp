// errno to Windows error code; the table with its reasons is in
// platform_errors.h, and the two must change together.
#include <cerrno>

#include "platform/platform_errors.h"
#include "platform/posix/posix_internal.h"

namespace heron::platform::posix {

std::uint32_t error_from_errno(int error) {
  switch (error) {
    case ENOENT: return error_file_not_found;
    case ENOTDIR: return error_path_not_found;
    case EMFILE:
    case ENFILE: return error_too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR: return error_access_denied;
    case EBADF: return error_invalid_handle;
    case ENOMEM: return error_not_enough_memory;
    case EROFS: return error_write_protect;
    case ENXIO:
    case ENODEV: return error_not_ready;
    case EIO: return error_data;
    case ETXTBSY: return error_sharing_violation;
    case EINVAL: return error_invalid_parameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error_disk_full;
    case ENAMETOOLONG: return error_filename_too_long;
    case EPIPE: return error_no_data;
    case ELOOP: return error_cannot_resolve_name;
    default: return error_general_failure;
  }
}

}  // namespace heron::platform::posix
