# 32-bit ARM Linux, hard-float (g++-arm-linux-gnueabihf), run through qemu-arm:
# no 128-bit integer, so the x87 unit takes its portable double-word path.
set(HERON_CROSS_TRIPLE arm-linux-gnueabihf)
set(HERON_CROSS_PROCESSOR armv7)
set(HERON_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
