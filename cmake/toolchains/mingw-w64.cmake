# Shared part of the two Windows toolchains (Debian's g++-mingw-w64-*).
# Expects HERON_MINGW_TRIPLE and HERON_WINE_LOADER (Wine's loader for the
# target's programs). The posix thread model gives the C++ library its
# threads and mutexes; -static puts the C++ runtime and winpthread into
# each .exe, so heron.exe and the test programs need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${HERON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HERON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HERON_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${HERON_MINGW_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

# Where Wine's loader is installed, the tests run under it.
if(EXISTS ${HERON_WINE_LOADER})
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --text ${HERON_WINE_LOADER} ${CMAKE_BINARY_DIR}/wine-prefix)
  set(HERON_TARGET_RUNS Wine CACHE INTERNAL "How this build's programs run here")
endif()
