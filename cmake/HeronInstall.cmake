# What `cmake --install` puts where (GNUInstallDirs places), and the packages
# CPack makes from it: the two programs, the library as one archive with its
# header (and, with HERON_SHARED_LIBRARY, a shared libheron as
# heron::heron_shared), a CMake package (find_package(heron) -> heron::heron), a pkg-config
# file, the man pages and the licence.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(HERON_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/heron)

install(TARGETS heron RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET heron-batch)
  install(TARGETS heron-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES man/heron.1 man/heron-batch.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The library's own archive names the internal layers only privately, so a
# consumer would need all of them. The installed libheron holds the objects of
# the library and of every layer below it, and nothing else.
function(heron_static_closure target out_targets out_system)
  set(seen ${target})
  set(queue ${target})
  set(system "")
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(links ${current} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(TARGET ${link})
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        get_target_property(type ${link} TYPE)
        get_target_property(imported ${link} IMPORTED)
        if(type STREQUAL "STATIC_LIBRARY" AND NOT imported AND NOT link IN_LIST seen)
          list(APPEND seen ${link})
          list(APPEND queue ${link})
        endif()
      elseif(NOT link MATCHES "^\\$<")
        list(APPEND system ${link})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES system)
  set(${out_targets} ${seen} PARENT_SCOPE)
  set(${out_system} ${system} PARENT_SCOPE)
endfunction()

if(TARGET heron_lib)
  heron_static_closure(heron_lib heron_layers heron_system_libraries)
  set(heron_objects "")
  foreach(layer IN LISTS heron_layers)
    list(APPEND heron_objects $<TARGET_OBJECTS:${layer}>)
  endforeach()
  add_library(heron_package STATIC ${heron_objects})
  set_target_properties(heron_package PROPERTIES OUTPUT_NAME heron EXPORT_NAME heron LINKER_LANGUAGE CXX)
  target_include_directories(heron_package INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                     $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(heron_package INTERFACE cxx_std_17)
  if(heron_system_libraries)
    target_link_libraries(heron_package INTERFACE ${heron_system_libraries})
  endif()

  install(TARGETS heron_package EXPORT heronTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

  # The shared library, when asked for: the same objects, compiled as
  # position-independent code (which costs the static library and heron a
  # little, so it is not the default).
  option(HERON_SHARED_LIBRARY "Also build and install libheron as a shared library (heron::heron_shared)" OFF)
  if(HERON_SHARED_LIBRARY)
    foreach(layer IN LISTS heron_layers)
      set_target_properties(${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endforeach()
    add_library(heron_package_shared SHARED ${heron_objects})
    set_target_properties(heron_package_shared PROPERTIES
      OUTPUT_NAME heron EXPORT_NAME heron_shared LINKER_LANGUAGE CXX WINDOWS_EXPORT_ALL_SYMBOLS ON
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    target_include_directories(heron_package_shared INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_compile_features(heron_package_shared INTERFACE cxx_std_17)
    if(heron_system_libraries)
      target_link_libraries(heron_package_shared PRIVATE ${heron_system_libraries})
    endif()
    install(TARGETS heron_package_shared EXPORT heronTargets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES include/heron/heron.h include/heron/trace.h include/heron/lines.h include/heron/escape.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/heron)
  install(EXPORT heronTargets NAMESPACE heron:: DESTINATION ${HERON_CMAKE_PACKAGE_DIR})

  configure_package_config_file(cmake/heronConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/heronConfig.cmake
                                INSTALL_DESTINATION ${HERON_CMAKE_PACKAGE_DIR})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/heronConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/heronConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/heronConfigVersion.cmake
          DESTINATION ${HERON_CMAKE_PACKAGE_DIR})

  set(HERON_PC_LIBS_PRIVATE "")
  foreach(library IN LISTS heron_system_libraries)
    string(APPEND HERON_PC_LIBS_PRIVATE " -l${library}")
  endforeach()
  # Relative to the file's own folder, so the tree can be installed or unpacked anywhere.
  file(RELATIVE_PATH HERON_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" HERON_PC_PREFIX_FROM_PCDIR "${HERON_PC_PREFIX_FROM_PCDIR}")
  configure_file(cmake/heron.pc.in ${CMAKE_CURRENT_BINARY_DIR}/heron.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/heron.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# Packages: .deb and .tar.gz on Linux, .zip for Windows.
set(CPACK_PACKAGE_NAME heron)
set(CPACK_PACKAGE_VENDOR "heron developers")
set(CPACK_PACKAGE_CONTACT "heron developers <dev@heron.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Triangle area by Heron's formula with the legacy x87 results")
set(CPACK_PACKAGE_DESCRIPTION "heron reads three sides from input.txt and writes the area to output.txt,
byte for byte as the legacy console program did, with its error reports and
exit statuses. heron-batch runs many cases in one process; the library
heron::heron runs them in a program.")
set(CPACK_PACKAGE_VERSION ${HERON_VERSION})
# Packages hold stripped programs (a release build has no debug information to keep).
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/HeronDebManPages.cmake)
  # For the pre-build script's changelog.gz.
  set(CPACK_HERON_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  # The libraries the programs load, as dpkg-shlibdeps finds them; it knows
  # only the host's, so a cross build's package depends on its C library
  # alone (tools/release links the C++ runtime in for such builds), as does
  # a package made without dpkg-dev.
  find_program(HERON_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(CMAKE_CROSSCOMPILING OR NOT HERON_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # The Python module is built for one interpreter's minor version.
  if(HERON_BUILD_PYTHON)
    math(EXPR heron_python_minor_next "${Python3_VERSION_MINOR} + 1")
    list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})"
         "python3 (<< ${Python3_VERSION_MAJOR}.${heron_python_minor_next})")
    list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  endif()
  # The package's architecture is the target's, also in a cross build.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
endif()
include(CPack)
