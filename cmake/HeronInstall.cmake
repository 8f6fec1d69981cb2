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
# heron-batch's page is made at build time (src/batch/CMakeLists.txt installs it).
install(FILES man/heron.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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

# The Windows zip: the two programs and the README and licence as Windows'
# own editors show text (CR LF), at the top of its one folder.
if(WIN32)
  install(TARGETS heron RUNTIME DESTINATION . COMPONENT windows_zip)
  if(TARGET heron-batch)
    install(TARGETS heron-batch RUNTIME DESTINATION . COMPONENT windows_zip)
  endif()
  foreach(text README.md LICENSE)
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REGEX REPLACE "\\.md$" "" name ${text})
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/zip/${name}.txt CONTENT "${content}" @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zip/${name}.txt DESTINATION . COMPONENT windows_zip)
  endforeach()
endif()

# The packages, all made by CPack from the install above (tools/release runs
# it): .deb, .rpm and .tar.gz on Linux, the .zip for Windows. The same build
# gives the same bytes: cmake/HeronPackageStage.cmake fixes every staged
# file's time (SOURCE_DATE_EPOCH) and mode before each is packed, and each
# generator is told to keep owners, host names and build times out.
set(CPACK_PACKAGE_NAME heron)
set(CPACK_PACKAGE_VENDOR "heron developers")
set(CPACK_PACKAGE_CONTACT "heron developers <dev@heron.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "triangle area by Heron's formula with the legacy x87 results")
set(CPACK_PACKAGE_DESCRIPTION "heron reads three sides from input.txt and writes the area to output.txt,
byte for byte as the legacy console program did, with its error reports and
exit statuses; its arithmetic is a software model of the x87 unit.
heron-batch runs many cases in one process; the package also holds the C++
library with its CMake and pkg-config files and the Python module heron.")
set(CPACK_PACKAGE_VERSION ${HERON_VERSION})
# Packages hold stripped programs (a release build has no debug information to keep).
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/HeronPackageStage.cmake)
set(CPACK_HERON_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_HERON_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_HERON_STRIP ${CMAKE_STRIP})
set(CPACK_HERON_PYTHON_MODULE ${heron_python_build})
# A module for the stable ABI (.abi3.so) loads in every CPython from 3.8 on;
# any other, in its own interpreter's minor version only.
set(CPACK_HERON_PYTHON_VERSION "${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}")
if(TARGET heron_python)
  get_target_property(heron_python_suffix heron_python SUFFIX)
  if(heron_python_suffix MATCHES "abi3")
    set(CPACK_HERON_PYTHON_VERSION 3.8+)
  endif()
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(heron_arch aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(heron_arch x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(X86|x86|i[3-6]86)$")
  set(heron_arch x86)
else()
  set(heron_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME heron-${HERON_VERSION}-windows-${heron_arch})
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};heron;windows_zip;/")
else()
  set(CPACK_GENERATOR "DEB;RPM;TGZ")
  set(CPACK_PACKAGE_FILE_NAME heron-${HERON_VERSION}-linux-${heron_arch})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  # Depends is the staged files' own (the pre-build script reads their
  # symbol versions), for a cross build as for the host's.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Engineering")
  set(CPACK_RPM_PACKAGE_URL "https://heron.invalid/")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
  set(CPACK_RPM_COMPRESSION_TYPE xz)
  set(CPACK_RPM_PACKAGE_AUTOREQ ON)
  set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
  # /usr and its system folders belong to the system's own packages.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/man /usr/share/man/man1 /usr/share/doc /usr/lib/cmake /usr/lib/pkgconfig /usr/include
      /usr/lib/${heron_arch}-linux-gnu /usr/lib/${heron_arch}-linux-gnu/cmake
      /usr/lib/${heron_arch}-linux-gnu/pkgconfig /usr/lib/python3 /usr/lib/python3/dist-packages)
  # rpmbuild: the commit's time as the build time and the files' latest,
  # no host name, no debug package, no build-id links, nothing run after the
  # install (the files are staged as they are to be shipped).
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define _buildhost heron.invalid
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%define debug_package %{nil}
%define __os_install_post %{nil}
%define _binary_payload w6.xzdio
%define _target_cpu ${heron_arch}")
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${heron_arch})
  if(heron_arch STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(heron_arch STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
  # The Python module's interpreters: every CPython from 3.8 on for a stable-ABI module.
  if(CPACK_HERON_PYTHON_VERSION STREQUAL "3.8+")
    set(CPACK_RPM_PACKAGE_REQUIRES "python(abi) >= 3.8")
  elseif(heron_python_build)
    set(CPACK_RPM_PACKAGE_REQUIRES "python(abi) = ${CPACK_HERON_PYTHON_VERSION}")
  endif()
endif()
include(CPack)
