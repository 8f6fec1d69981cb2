# aarch64 Linux (Debian's g++-aarch64-linux-gnu), run through qemu-aarch64.
set(HERON_CROSS_TRIPLE aarch64-linux-gnu)
set(HERON_CROSS_PROCESSOR aarch64)
set(HERON_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
