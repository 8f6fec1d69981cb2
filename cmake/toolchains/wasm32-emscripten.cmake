# WebAssembly through Debian's emscripten; programs (heron.js and the test
# programs, each a .js with its .wasm beside it) run under Node. NODERAWFS
# gives them the real file system of the folder they run in, so heron reads
# and writes files as on Linux; there are no signals, no processes and no
# threads.
set(HERON_EMSCRIPTEN_CONFIG ${CMAKE_CURRENT_LIST_DIR}/emscripten-config.py)
set(CMAKE_C_FLAGS_INIT "--em-config ${HERON_EMSCRIPTEN_CONFIG}")
set(CMAKE_CXX_FLAGS_INIT "--em-config ${HERON_EMSCRIPTEN_CONFIG}")
# Node's own fetch() would be taken for loading the .wasm file, and fails on
# a file path: instantiate synchronously instead. EXIT_RUNTIME: exit()
# flushes standard output and becomes Node's exit status.
# (The link line carries the compile flags, so --em-config once.)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-sNODERAWFS=1 -sENVIRONMENT=node \
-sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1")

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
# Linking at -O2 runs binaryen's optimiser over each program: 13 of the 15
# seconds a test program's link takes. The compiler has optimised the code at
# -O2 already, file by file; -O1, the last -O on the link line, skips that
# pass. (The page's own build, wasm32-web.cmake, keeps it.)
set(CMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO "-O1" CACHE STRING "Links without binaryen's optimiser (WebAssembly under Node)")

find_program(HERON_NODE node)
if(HERON_NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HERON_NODE})
  set(HERON_TARGET_RUNS node CACHE INTERNAL "How this build's programs run here")
endif()
