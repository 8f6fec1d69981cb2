// What a target cannot do, for the tests that need it: there they skip,
// saying why. WebAssembly under Node (emscripten, built without threads)
// starts no processes, runs no second thread and has no operating-system
// signals; its files are the real ones, through Node (NODERAWFS), which
// locks none, and its pipe() is an in-memory one that Node's file access
// does not know.
//
//   TEST(Suite, Name) { HERON_NEEDS_PROCESSES(); ... }
#pragma once

#include <gtest/gtest.h>

#if defined(__EMSCRIPTEN__)
#define HERON_NEEDS_PROCESSES() \
  GTEST_SKIP() << "WebAssembly under Node starts no processes (no fork)"
#define HERON_NEEDS_THREADS() \
  GTEST_SKIP() << "WebAssembly is built without threads here (no second thread)"
#define HERON_NEEDS_SIGNALS() \
  GTEST_SKIP() << "WebAssembly has no operating-system signals"
#define HERON_NEEDS_FILE_LOCKS() \
  GTEST_SKIP() << "Node locks no files: flock succeeds without locking"
#define HERON_NEEDS_PIPES() \
  GTEST_SKIP() << "emscripten's pipe() is in memory: Node's file access cannot stat it"
// emscripten opens a name relative to a folder descriptor by joining it to
// the path the folder had when it was opened: no protection from a folder
// renamed or replaced since, and no reach past the path limit.
#define HERON_NEEDS_FOLDER_DESCRIPTORS() \
  GTEST_SKIP() << "emscripten resolves a folder descriptor by the folder's path"
#else
#define HERON_NEEDS_FOLDER_DESCRIPTORS() static_cast<void>(0)
#define HERON_NEEDS_PROCESSES() static_cast<void>(0)
#define HERON_NEEDS_THREADS() static_cast<void>(0)
#define HERON_NEEDS_SIGNALS() static_cast<void>(0)
#define HERON_NEEDS_FILE_LOCKS() static_cast<void>(0)
#define HERON_NEEDS_PIPES() static_cast<void>(0)
#endif
