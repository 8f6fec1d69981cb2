# Shared part of the Linux cross toolchains that use Debian's g++-TRIPLE and
# run their programs (tests, test discovery) through qemu-user with the cross
# libc of /usr/TRIPLE as the sysroot. Expects HERON_CROSS_TRIPLE,
# HERON_CROSS_PROCESSOR and HERON_QEMU (the qemu-user program's name).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${HERON_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${HERON_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HERON_CROSS_TRIPLE}-g++)
set(HERON_CROSS_SYSROOT /usr/${HERON_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${HERON_CROSS_SYSROOT})

include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)

find_program(HERON_QEMU_PROGRAM ${HERON_QEMU})
# HERON_QEMU_ENV (optional): variables the target's programs run with.
if(HERON_QEMU_PROGRAM AND HERON_QEMU_ENV)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${HERON_QEMU_ENV}
      ${HERON_QEMU_PROGRAM} -L ${HERON_CROSS_SYSROOT})
elseif(HERON_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HERON_QEMU_PROGRAM} -L ${HERON_CROSS_SYSROOT})
endif()
