# Installs the build into a fresh prefix, then builds the consumer project
# against it twice, through the CMake package and through pkg-config, and runs
# both. Run as: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX_COMPILER=...
# [-DCXX_FLAGS=... -DLINKER_FLAGS=...] -P consumer_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed bin/heron bin/heron-batch include/heron/heron.h share/man/man1/heron.1
        share/man/man1/heron-batch.1 share/doc/heron/LICENSE)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "the install lacks ${installed}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
message(STATUS "CMake package: ${last_output}")

# The shared library too, when the build made one.
file(GLOB_RECURSE shared_libraries ${prefix}/*/libheron.so ${prefix}/*/libheron.dll)
if(shared_libraries)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build-shared -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DHERON_TARGET=heron::heron_shared)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build-shared)
  run(${WORK_DIR}/build-shared/consumer)
  message(STATUS "CMake package, shared library: ${last_output}")
endif()

file(GLOB_RECURSE pc_files ${prefix}/*/heron.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs heron)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
# The build's own flags too (a sanitizer build's library needs its runtime).
separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX_COMPILER} -std=c++17 ${build_flags} ${SOURCE_DIR}/consumer.cpp ${flags} -o ${WORK_DIR}/consumer-pc)
# -lheron takes the shared library when there is one; it is found at run time
# as a user of a private prefix would find it.
run(pkg-config --variable=libdir heron)
string(STRIP "${last_output}" libdir)
set(ENV{LD_LIBRARY_PATH} ${libdir})
run(${WORK_DIR}/consumer-pc)
message(STATUS "pkg-config: ${last_output}")
