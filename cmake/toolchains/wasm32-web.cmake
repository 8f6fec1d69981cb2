# WebAssembly through Debian's emscripten, for the browser page and the npm
# package (web/): as wasm32-emscripten.cmake but with no link settings for
# Node programs; web/CMakeLists.txt gives the module its own.
set(HERON_EMSCRIPTEN_CONFIG ${CMAKE_CURRENT_LIST_DIR}/emscripten-config.py)
set(CMAKE_C_FLAGS_INIT "--em-config ${HERON_EMSCRIPTEN_CONFIG}")
set(CMAKE_CXX_FLAGS_INIT "--em-config ${HERON_EMSCRIPTEN_CONFIG}")

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
