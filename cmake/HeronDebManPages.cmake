# A CPack pre-build script: in the .deb, the man pages are gzipped as Debian
# wants them (gzip -9n: the best compression and no name or time in the
# header, so the same pages give the same bytes). `cmake --install` and the
# other packages keep the plain pages, which need nothing to be read.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(HERON_GZIP gzip)
if(NOT HERON_GZIP)
  message(FATAL_ERROR "gzip is needed to make the .deb (Debian package gzip)")
endif()
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
if(NOT pages)
  message(FATAL_ERROR "no man pages in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND ${HERON_GZIP} -9nf ${page} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
