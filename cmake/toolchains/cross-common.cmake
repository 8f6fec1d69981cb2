# Settings every cross toolchain of heron shares; included by the toolchain
# files after they have named the compilers and CMAKE_FIND_ROOT_PATH.

# Search the target's tree for libraries, headers and packages, the host's for
# programs (the build runs host tools such as the emulator).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The system's libgtest is built for the host only. Point find_package(GTest)
# at a package file that builds Debian's GoogleTest sources with the target
# compiler instead (see gtest/GTestConfig.cmake).
set(GTest_DIR "${CMAKE_CURRENT_LIST_DIR}/gtest" CACHE PATH
    "GoogleTest for the target, built from source in the build tree")
set(HERON_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources to build for the target (Debian package googletest)")

# Test programs are listed when ctest starts rather than right after they are
# linked, so the build itself never runs the emulator.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# A cross build's tests run under an emulator or Wine, where nobody steps
# through them: no debug information, the same code for a quarter less
# compiling. (Set as the cache entry: a toolchain's _INIT value would only be
# prepended to the compiler's default, -g included.)
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG" CACHE STRING "RelWithDebInfo without -g (cross builds)")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG" CACHE STRING "RelWithDebInfo without -g (cross builds)")
