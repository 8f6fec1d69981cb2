# RISC-V 64 Linux (g++-riscv64-linux-gnu), run through qemu-riscv64.
set(HERON_CROSS_TRIPLE riscv64-linux-gnu)
set(HERON_CROSS_PROCESSOR riscv64)
set(HERON_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
