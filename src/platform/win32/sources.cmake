# The native Windows implementation of platform.h: the real kernel32 calls,
# with the system's own error codes and sharing rules. Paths are relative to
# src/platform, whose CMakeLists.txt includes this file under WIN32.
set(HERON_PLATFORM_SOURCES
  win32/create_file.cpp
  win32/base_folder.cpp
  win32/read_file.cpp
  win32/write_file.cpp
  win32/close_handle.cpp
  win32/file_type.cpp
  win32/last_error.cpp
  win32/process.cpp
  win32/output_handles.cpp
)
