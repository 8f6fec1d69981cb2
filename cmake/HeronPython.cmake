# The Python module (python/): built when Debian's interpreter (or the one
# given as Python3_EXECUTABLE) and its headers are there. The module is
# written on the stable ABI of CPython 3.8 (Py_LIMITED_API), so the headers
# of any CPython from 3.8 on build the one module every such CPython imports.
# HERON_BUILD_PYTHON is AUTO by default, and AUTO looks again on every
# configure: a tree configured before the headers were installed builds the
# module on its next configure rather than keeping "not found" in its cache.
# ON insists (an error when missing); OFF leaves the module out. Never for a
# cross build (python/cross-wheel builds the aarch64 one).
# Included before the libraries: the module links them into a shared object,
# so their code is built position-independent (without semantic
# interposition, so that code inside the executables is as direct as before).
set(HERON_BUILD_PYTHON AUTO CACHE STRING "Build the Python module heron: AUTO (when Python 3 and its headers are found), ON or OFF")
set_property(CACHE HERON_BUILD_PYTHON PROPERTY STRINGS AUTO ON OFF)

if(HERON_BUILD_PYTHON STREQUAL "AUTO")
  set(heron_python_mode AUTO)
elseif(HERON_BUILD_PYTHON)
  set(heron_python_mode ON)
else()
  set(heron_python_mode OFF)
endif()

set(heron_python_found OFF)
set(heron_python_missing "")
set(HERON_PYTHON_CROSS_INCLUDE_DIR "" CACHE STRING
    "For a cross build: the folders of the Python headers the module is built against (python/make_dists.py sets them)")
if(CMAKE_CROSSCOMPILING AND HERON_PYTHON_CROSS_INCLUDE_DIR AND NOT heron_python_mode STREQUAL "OFF")
  # The stable ABI's declarations are the same for every 64-bit little-endian
  # Linux, so a host's headers build the target's module; it is tested on the
  # target (under qemu), not here.
  set(Python3_INCLUDE_DIRS ${HERON_PYTHON_CROSS_INCLUDE_DIR})
  set(heron_python_found ON)
elseif(CMAKE_CROSSCOMPILING)
  set(heron_python_missing "a cross build (HERON_PYTHON_CROSS_INCLUDE_DIR not given)")
elseif(NOT heron_python_mode STREQUAL "OFF")
  # Another python3 may come first on PATH (a version manager's); the module's
  # tests run under the system interpreter with its Debian packages.
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the heron module is built for")
  endif()
  # FindPython caches a failed search of the headers; looked for afresh on
  # every configure, so that installing them later is seen.
  unset(_Python3_INCLUDE_DIR CACHE)
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND AND Python3_VERSION VERSION_LESS 3.8)
    set(heron_python_missing "Python ${Python3_VERSION} at ${Python3_EXECUTABLE}: the module needs 3.8 or later")
  elseif(Python3_FOUND)
    set(heron_python_found ON)
  else()
    set(heron_python_missing "Python 3 with its headers not found (apt-get install python3-dev)")
  endif()
endif()

# Why the module's tests are skipped, in the words CTest prints.
if(heron_python_mode STREQUAL "OFF")
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(heron_python_skip_reason "HERON_BUILD_PYTHON=OFF in this sanitizer build: the module would load the sanitizer runtime into an interpreter not started with it")
  else()
    set(heron_python_skip_reason "HERON_BUILD_PYTHON=OFF")
  endif()
  set(heron_python_build OFF)
elseif(heron_python_found)
  set(heron_python_build ON)
elseif(heron_python_mode STREQUAL "AUTO")
  set(heron_python_skip_reason "${heron_python_missing}; configure again once installed")
  set(heron_python_build OFF)
else()
  message(FATAL_ERROR "HERON_BUILD_PYTHON is ON but the module cannot be built: ${heron_python_missing}")
endif()

# The test-only functions of the module (what the last call did, the Ctrl-C
# seam): in test and benchmark builds.
if(HERON_BUILD_TESTS OR HERON_BUILD_BENCH)
  set(heron_python_hooks_default ON)
else()
  set(heron_python_hooks_default OFF)
endif()
option(HERON_PYTHON_TEST_HOOKS "Build the Python module's test-only functions" ${heron_python_hooks_default})

if(heron_python_build)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  if(NOT MSVC)
    add_compile_options(-fno-semantic-interposition)
    # How the libraries reach their thread-local variables in the module:
    # python/CMakeLists.txt applies it to them.
    option(HERON_PYTHON_STATIC_TLS "Initial-exec TLS for the libraries in the Python module (off: a lookup per use, slower)" ON)
    if(HERON_PYTHON_STATIC_TLS)
      set(heron_python_tls_model -ftls-model=initial-exec)
    else()
      set(heron_python_tls_model -ftls-model=local-dynamic)
    endif()
  endif()
  if(CMAKE_CROSSCOMPILING)
    message(STATUS "heron Python module: stable ABI 3.8, headers in ${HERON_PYTHON_CROSS_INCLUDE_DIR}")
  else()
    message(STATUS "heron Python module: stable ABI 3.8, headers of ${Python3_EXECUTABLE} (${Python3_VERSION})")
  endif()
else()
  message(STATUS "heron Python module: not built (${heron_python_skip_reason})")
endif()
