# 32-bit x86 Linux (g++-i686-linux-gnu), run through qemu-i386. The x87 there is
# qemu's own software, not the hardware: the tests that compare with the
# hardware unit skip themselves (HERON_HARDWARE_X87 OFF).
set(HERON_CROSS_TRIPLE i686-linux-gnu)
set(HERON_CROSS_PROCESSOR i686)
set(HERON_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(HERON_HARDWARE_X87 OFF CACHE BOOL "The tests may compare with the hardware x87 unit (long double)")
