# emcc settings for the wasm32 build (passed with --em-config by
# wasm32-emscripten.cmake). Debian's emscripten runs its JavaScript passes
# with `node`, and finds their parser (node-acorn) only in Debian's module
# folder, which a Node installed from elsewhere does not search.
EMSCRIPTEN_ROOT = '/usr/share/emscripten'
LLVM_ROOT = '/usr/bin'
BINARYEN_ROOT = '/usr'
NODE_JS = ['/usr/bin/env', 'NODE_PATH=/usr/share/nodejs', '/usr/bin/node']
