# IBM Z Linux, 64-bit big-endian (g++-s390x-linux-gnu), run through qemu-s390x:
# the target that proves nothing reads bytes in the host's order.
set(HERON_CROSS_TRIPLE s390x-linux-gnu)
set(HERON_CROSS_PROCESSOR s390x)
set(HERON_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
