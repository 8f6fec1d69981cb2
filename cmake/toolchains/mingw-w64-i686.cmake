# Cross build for 32-bit Windows. The machines that build heron run no 32-bit
# programs (neither Wine's 32-bit loader nor the kernel's support is there),
# so this target is built, never run: no emulator is set.
set(CMAKE_SYSTEM_PROCESSOR X86)
set(HERON_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
