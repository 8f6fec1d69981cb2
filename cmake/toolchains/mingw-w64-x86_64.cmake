# Cross build for 64-bit Windows; tests run under Wine (wine-run.sh), with a
# Wine prefix of their own inside the build tree.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(HERON_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
