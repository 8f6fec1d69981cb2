# find_package(GTest) for a cross build: builds GoogleTest from source with
# the target compiler, inside the build tree, and offers the usual imported
# names (GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main).
# Reached through GTest_DIR, which the cross toolchain files set.

if(NOT TARGET GTest::gtest)
  if(NOT EXISTS "${HERON_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR
      "GoogleTest sources not found in '${HERON_GTEST_SOURCE_DIR}': install the "
      "Debian package googletest or set HERON_GTEST_SOURCE_DIR")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # WebAssembly here has no threads; without this GoogleTest's thread probe
  # would have emscripten build its threaded system libraries, for nothing.
  if(EMSCRIPTEN)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  endif()
  add_subdirectory("${HERON_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
  # Third-party code: the project's warnings-as-errors is not for it.
  foreach(lib gtest gtest_main gmock gmock_main)
    target_compile_options(${lib} PRIVATE -w)
  endforeach()
endif()

set(GTest_FOUND TRUE)
set(GTEST_FOUND TRUE)
