# Cross build for 64-bit Windows; tests run under Wine's 64-bit loader
# (wine-run.sh), with a Wine prefix of their own inside the build tree.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(HERON_MINGW_TRIPLE x86_64-w64-mingw32)
set(HERON_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
