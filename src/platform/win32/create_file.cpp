#include <cstring>

#include "platform/platform.h"
#include "platform/platform_errors.h"
#include "platform/win32/base_folder.h"
#include "platform/win32/handle.h"
#include "platform/win32/injection.h"

namespace heron::platform {

// The access and disposition values are the system's own constants, so they
// pass through unchanged; the share mode lets others read, never write.
Handle create_file(const char* name, Access access, Disposition disposition, const Folder* folder) {
  const bool writing = access == Access::write;
  if (const std::uint32_t injected = detail::take_injected_failure(
          writing ? CallKind::open_output : CallKind::open_input)) {
    win32::fail(injected);
    return invalid_handle;
  }
  // A name must end within the channel's 260-byte field; one that does not
  // is refused before the system could read past it.
  if (std::memchr(name, '\0', max_name_length + 1) == nullptr) {
    win32::fail(error_filename_too_long);
    return invalid_handle;
  }
  char path[win32::path_size];
  if (!win32::name_in_folder(folder, name, path)) {
    win32::fail(error_filename_too_long);
    return invalid_handle;
  }
  const HANDLE system_handle =
      CreateFileA(path, static_cast<DWORD>(access), FILE_SHARE_READ, nullptr,
                  static_cast<DWORD>(disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
  const Handle handle = win32::from_system(system_handle);
  if (handle != invalid_handle && writing) win32::note_output_handle(handle);
  return handle;
}

}  // namespace heron::platform
