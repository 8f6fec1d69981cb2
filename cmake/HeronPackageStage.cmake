# CPack's pre-build script: runs on the staged files of each package before
# it is packed (CPACK_TEMPORARY_DIRECTORY).
#
# Every package: modes as a package expects them whatever the umask was, and
# every time the commit's (SOURCE_DATE_EPOCH), so the same build gives the
# same bytes. The .deb and the .rpm: the man pages gzipped (gzip -9n: no name
# or time in the header), as both kinds of system keep them. The .deb also:
# the licence as Debian's copyright file, the changes as changelog.gz, the
# lintian override for the static programs, and Depends from the symbol
# versions the staged objects need. `cmake --install` and the archives keep
# the plain files, which need nothing to be read.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
find_program(HERON_GZIP gzip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${stage}/*")

function(heron_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "package stage: '${ARGN}' failed (${status})")
  endif()
endfunction()

# CPACK_STRIP_FILES strips what install(TARGETS) installs; the Python module
# is installed by install(CODE) into the interpreter's folder, so it is
# stripped here (its dynamic symbols stay).
set(modules ${staged})
list(FILTER modules INCLUDE REGEX "\\.so$")
if(modules AND CPACK_HERON_STRIP)
  heron_run(${CPACK_HERON_STRIP} --strip-unneeded ${modules})
endif()

if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  set(pages ${staged})
  list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
  if(NOT pages)
    message(FATAL_ERROR "no man pages in ${stage}")
  endif()
  heron_run(${HERON_GZIP} -9nf ${pages})
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(licences ${staged})
  list(FILTER licences INCLUDE REGEX "/doc/heron/LICENSE$")
  foreach(licence IN LISTS licences)
    get_filename_component(docs ${licence} DIRECTORY)
    # Debian's machine-readable form: the licence's text as one field.
    file(STRINGS ${licence} lines)
    set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: heron\n\nFiles: *\n")
    set(after_notice OFF)
    set(text "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^Copyright \\(c\\) (.*)$")
        string(APPEND copyright "Copyright: ${CMAKE_MATCH_1}\nLicense: Expat\n")
        set(after_notice ON)
      elseif(after_notice)
        if(line STREQUAL "")
          set(line ".")
        endif()
        string(APPEND text " ${line}\n")
      endif()
    endforeach()
    string(REGEX REPLACE "^ \\.\n" "" text "${text}")
    file(WRITE ${docs}/copyright "${copyright}${text}")
    file(REMOVE ${licence})
    # The changes as Debian reads them, and the project's own, both gzipped.
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(epoch $ENV{SOURCE_DATE_EPOCH})
    else()
      string(TIMESTAMP epoch "%s" UTC)
    endif()
    heron_run(python3 ${CPACK_HERON_SOURCE_DIR}/tools/release-changelog ${CPACK_PACKAGE_VERSION} ${epoch}
              OUTPUT_FILE ${docs}/changelog)
    heron_run(${HERON_GZIP} -9nf ${docs}/changelog ${docs}/CHANGELOG.md)
    # The programs are static on purpose: they run on any Linux of the last
    # ten years, and load nothing.
    get_filename_component(usr ${docs}/../../.. ABSOLUTE)
    file(GLOB programs RELATIVE ${usr}/.. ${usr}/bin/*)
    set(overrides "")
    foreach(program IN LISTS programs)
      string(APPEND overrides "heron: statically-linked-binary [${program}]\n")
    endforeach()
    file(WRITE ${usr}/share/lintian/overrides/heron "${overrides}")
  endforeach()

  # The newest C library symbol version any staged program or module needs
  # (none for static programs).
  set(objects ${staged})
  list(FILTER objects INCLUDE REGEX "(/bin/[^/]+|\\.so)$")
  set(newest "")
  foreach(object IN LISTS objects)
    execute_process(COMMAND ${CPACK_HERON_OBJDUMP} -T ${object} OUTPUT_VARIABLE symbols ERROR_QUIET)
    string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
    foreach(version IN LISTS versions)
      string(REPLACE "GLIBC_" "" version ${version})
      if(newest STREQUAL "" OR version VERSION_GREATER newest)
        set(newest ${version})
      endif()
    endforeach()
  endforeach()
  set(depends "")
  if(newest)
    list(APPEND depends "libc6 (>= ${newest})")
  endif()
  if(CPACK_HERON_PYTHON_VERSION STREQUAL "3.8+")
    list(APPEND depends "python3 (>= 3.8)")
  elseif(CPACK_HERON_PYTHON_MODULE)
    string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ ${CPACK_HERON_PYTHON_VERSION})
    math(EXPR next "${CMAKE_MATCH_2} + 1")
    list(APPEND depends "python3 (>= ${CPACK_HERON_PYTHON_VERSION})" "python3 (<< ${CMAKE_MATCH_1}.${next})")
  endif()
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()

# Last, so that the files written above get the same modes and times.
heron_run(find ${stage} -type d -exec chmod 0755 {} +)
heron_run(find ${stage} -type f -exec chmod u+rw,go+r,go-w {} +)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  heron_run(find ${stage} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +)
endif()
