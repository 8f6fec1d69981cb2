# WebAssembly through Debian's emscripten, for the browser page and the npm
# package (web/): as wasm32-emscripten.cmake but with no link settings for
# Node programs; web/CMakeLists.txt gives the module its own.
set(HERON_EMSCRIPTEN_CONFIG ${CMAKE_CURRENT_LIST_DIR}/emscripten-config.py)
# A case that ends with an error leaves by longjmp: with WebAssembly's own
# exceptions that costs about as much as a return, where the default (a
# JavaScript exception thrown through the module) cost microseconds a case.
# Every object must be compiled so, and the link repeats it (the link line
# carries the compile flags).
set(heron_web_flags "--em-config ${HERON_EMSCRIPTEN_CONFIG} -sSUPPORT_LONGJMP=wasm")
set(CMAKE_C_FLAGS_INIT "${heron_web_flags}")
set(CMAKE_CXX_FLAGS_INIT "${heron_web_flags}")

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
