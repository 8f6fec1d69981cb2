# Cross build for 32-bit Windows; tests run under Wine's 32-bit loader
# (Debian's wine32, i386 multiarch) in a 32-bit prefix of their own inside the
# build tree. The program runs on the processor itself, so its x87 is the
# hardware unit.
set(CMAKE_SYSTEM_PROCESSOR X86)
set(HERON_MINGW_TRIPLE i686-w64-mingw32)
set(HERON_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
