# Cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu; programs
# built here (tests, test discovery) run through qemu-aarch64 (qemu-user)
# with the cross libc of /usr/aarch64-linux-gnu as the sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(HERON_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${HERON_AARCH64_SYSROOT})

include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

find_program(HERON_QEMU_AARCH64 qemu-aarch64)
if(HERON_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HERON_QEMU_AARCH64} -L ${HERON_AARCH64_SYSROOT})
endif()
