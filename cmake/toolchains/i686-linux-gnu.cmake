# 32-bit x86 Linux (g++-i686-linux-gnu). An x86-64 kernel with its 32-bit
# support runs these programs itself, on the real x87 unit of a 32-bit x86
# program: the test programs (linked dynamically) then start through the
# sysroot's own loader and libraries, and the tests compare with the hardware
# unit as on x86-64. Where the kernel cannot (no 32-bit support), they run
# through qemu-i386 instead, whose x87 is its own software, no reference: the
# tests that compare with the hardware unit skip themselves there.
set(HERON_CROSS_TRIPLE i686-linux-gnu)
set(HERON_CROSS_PROCESSOR i686)
set(HERON_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# The test, made once at each configure: the kernel runs the sysroot's loader,
# itself a 32-bit x86 program. HERON_I686_NATIVE=OFF takes qemu-i386 anyway
# (to try that way on a machine that needs none).
set(HERON_I686_NATIVE AUTO CACHE STRING "AUTO: run the programs natively where the kernel can; OFF: through qemu-i386")
set(heron_i686_loader ${HERON_CROSS_SYSROOT}/lib/ld-linux.so.2)
set(heron_i686_native 1)
if(NOT HERON_I686_NATIVE STREQUAL "OFF")
  execute_process(COMMAND ${heron_i686_loader} --version
                  RESULT_VARIABLE heron_i686_native OUTPUT_QUIET ERROR_QUIET)
endif()
if(heron_i686_native EQUAL 0)
  # Not the host's /lib/ld-linux.so.2: that loader searches /lib32 (the host's
  # libc6-i386, another build of glibc, and no C++ library).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${heron_i686_loader} --library-path ${HERON_CROSS_SYSROOT}/lib)
  set(HERON_HARDWARE_X87 ON)
  set(heron_i686_runs natively)
else()
  set(HERON_HARDWARE_X87 OFF)
  set(heron_i686_runs qemu-i386)
endif()
set(HERON_TARGET_RUNS ${heron_i686_runs} CACHE INTERNAL "How this build's programs run here")
