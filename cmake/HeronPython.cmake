# The Python module (python/): found when Debian's interpreter (or the one
# given as Python3_EXECUTABLE) and pybind11 are there; HERON_BUILD_PYTHON
# defaults to ON then, never for a cross build. Included before the libraries:
# the module links them into a shared object, so their code is built
# position-independent (without semantic interposition, so that code inside
# the executables is as direct as before).
set(heron_python_found OFF)
if(NOT CMAKE_CROSSCOMPILING)
  # Another python3 may come first on PATH (a version manager's); the module
  # and its tests are for the system interpreter and its Debian packages.
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the heron module is built for")
  endif()
  find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    execute_process(
      COMMAND "${Python3_EXECUTABLE}" -c "import pybind11; print(pybind11.get_cmake_dir())"
      OUTPUT_VARIABLE heron_pybind11_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    find_package(pybind11 2.6 CONFIG QUIET HINTS "${heron_pybind11_dir}")
    if(pybind11_FOUND)
      set(heron_python_found ON)
    endif()
  endif()
endif()

option(HERON_BUILD_PYTHON "Build the Python module heron (needs Python 3 and pybind11)" ${heron_python_found})
if(HERON_BUILD_PYTHON)
  if(NOT heron_python_found)
    message(FATAL_ERROR "HERON_BUILD_PYTHON is ON but Python 3 (with its headers) or pybind11 was not "
                        "found: apt-get install python3-dev python3-pybind11")
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  if(NOT MSVC)
    add_compile_options(-fno-semantic-interposition)
  endif()
  message(STATUS "heron Python module: ${Python3_EXECUTABLE} (${Python3_VERSION}), pybind11 ${pybind11_VERSION}")
else()
  message(STATUS "heron Python module: not built")
endif()
