# Makes the .deb from the build and looks inside it as Debian's tools would:
# each man page only as page.1.gz under usr/share/man/man1, gzipped without a
# time stamp, and unpacking to the page in the sources. Skips (77) without
# dpkg-deb. Run as: cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=...
# -DMAN_DIR=... "-DPAGES=heron.1;..." -P deb_test.cmake
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("skipped: dpkg-deb is not installed")
  cmake_language(EXIT 77)
endif()
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake)

run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${WORK_DIR})
file(GLOB deb ${WORK_DIR}/*.deb)
run(${DPKG_DEB} -c ${deb})
set(listing "${last_output}")

string(REGEX MATCHALL "\\./usr/share/man/[^\n]*" man_entries "${listing}")
foreach(entry IN LISTS man_entries)
  if(NOT entry MATCHES "/$" AND NOT entry MATCHES "\\.gz$")
    message(FATAL_ERROR "a man page not gzipped: ${entry}\n${listing}")
  endif()
endforeach()

run(${DPKG_DEB} -x ${deb} ${WORK_DIR}/unpacked)
foreach(page IN LISTS PAGES)
  set(packed ${WORK_DIR}/unpacked/usr/share/man/man1/${page}.gz)
  if(NOT EXISTS ${packed})
    message(FATAL_ERROR "the .deb lacks usr/share/man/man1/${page}.gz\n${listing}")
  endif()
  # Bytes 4 to 7 of a gzip header are its time stamp: zero for gzip -n.
  file(READ ${packed} header OFFSET 0 LIMIT 8 HEX)
  if(NOT header MATCHES "^1f8b08..00000000$")
    message(FATAL_ERROR "${page}.gz is not gzipped without a time stamp (header ${header})")
  endif()
  run(gzip -dc ${packed})
  file(READ ${MAN_DIR}/${page} source)
  if(NOT last_output STREQUAL source)
    message(FATAL_ERROR "${page}.gz does not unpack to man/${page}")
  endif()
endforeach()
message(STATUS "man pages in the .deb: ${PAGES}")

# What dpkg and lintian ask first: the libraries it needs, the copyright file,
# programs without their symbol tables.
run(${DPKG_DEB} -f ${deb} Depends)
if(NOT last_output MATCHES "libc6")
  message(FATAL_ERROR "the .deb's Depends names no libc6: '${last_output}'")
endif()
if(NOT EXISTS ${WORK_DIR}/unpacked/usr/share/doc/heron/copyright)
  message(FATAL_ERROR "the .deb has no usr/share/doc/heron/copyright")
endif()
find_program(READELF readelf)
if(READELF)
  run(${READELF} -S ${WORK_DIR}/unpacked/usr/bin/heron)
  if(last_output MATCHES "\\.symtab")
    message(FATAL_ERROR "usr/bin/heron in the .deb is not stripped")
  endif()
endif()
