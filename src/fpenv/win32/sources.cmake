# The Windows fault handling: structured exceptions and console events
# handed to fault_handler. Paths are relative to src/fpenv, whose
# CMakeLists.txt includes this file under WIN32.
set(HERON_FPENV_PLATFORM_SOURCES win32/exceptions.cpp)
