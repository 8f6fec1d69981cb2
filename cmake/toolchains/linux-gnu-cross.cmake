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
# qemu-user serves a path from the sysroot only where the file exists there,
# else from the host. The test programs link dynamically, and i386's loader
# also searches /lib32, which the host's libc6-i386 fills with another build
# of glibc: a loader and a libc from two builds spin forever at the first
# fork or second thread. So the loader is told the sysroot's library folder
# first (in the guest's environment only).
set(HERON_QEMU_ARGUMENTS -L ${HERON_CROSS_SYSROOT} -E LD_LIBRARY_PATH=${HERON_CROSS_SYSROOT}/lib)
if(HERON_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HERON_QEMU_PROGRAM} ${HERON_QEMU_ARGUMENTS})
endif()
# How the build's programs run, read by tools/run-target and tools/check-cross:
# "natively" or the emulator's name.
set(HERON_TARGET_RUNS ${HERON_QEMU} CACHE INTERNAL "How this build's programs run here")
