# HERON_VERSION: the project's version, the one source of every version the
# build shows (heron::version(), heron-batch --version, heron.__version__, the
# packages' names and metadata). A build from a git checkout with uncommitted
# changes says so with "+dirty", so that it never passes as the release.
# HERON_VERSION_SUFFIX, when given, is used instead of asking git: a release
# built from a copy of the sources (which has no .git) keeps its tree's state.
# The tree is looked at on every configure; a dev build configured while clean
# keeps the plain version until it is configured again.
if(DEFINED HERON_VERSION_SUFFIX)
  set(heron_version_suffix "${HERON_VERSION_SUFFIX}")
else()
  set(heron_version_suffix "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} status --porcelain
                    OUTPUT_VARIABLE heron_git_changes RESULT_VARIABLE heron_git_status ERROR_QUIET)
    if(heron_git_status EQUAL 0 AND NOT heron_git_changes STREQUAL "")
      set(heron_version_suffix "+dirty")
    endif()
  endif()
endif()
set(HERON_VERSION "${PROJECT_VERSION}${heron_version_suffix}")
# For the release script and the wheel's build, which name files after it.
file(WRITE ${PROJECT_BINARY_DIR}/heron-version.txt "${HERON_VERSION}\n")
message(STATUS "heron version: ${HERON_VERSION}")
