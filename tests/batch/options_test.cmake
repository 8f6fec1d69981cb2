# Installs the build into WORK_DIR and checks that the installed manual page,
# `heron-batch --help` and the bash, zsh and fish completions name the same
# options (all made from one option table); completion_test.sh runs each
# completion in its shell.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status})")
endif()

# The option names in `text`: long ones (--name) and short ones (-x).
function(option_names text out)
  string(REGEX MATCHALL "(^|[^a-z-])--?[a-z][a-z]*" found "${text}")
  set(names "")
  foreach(name IN LISTS found)
    string(REGEX REPLACE "^[^-]" "" name "${name}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(share ${WORK_DIR}/share)
file(READ ${share}/man/man1/heron-batch.1 man)
string(REGEX REPLACE ".*\n\\.SH OPTIONS\n" "" man "${man}")
string(REGEX REPLACE "\n\\.PP\n.*" "" man "${man}")
string(REGEX MATCHALL "\\.TP\n[^\n]*" headings "${man}")
string(REPLACE "\\-" "-" headings "${headings}")
option_names("${headings}" from_man)

execute_process(COMMAND ${WORK_DIR}/bin/heron-batch --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "heron-batch --help failed (${status})")
endif()
string(REGEX REPLACE ".*\nOptions:\n" "" help "${help}")
string(REGEX REPLACE "\n\n.*" "" help "${help}")
string(REGEX MATCHALL "(^|\n)  [^ ][^\n]*[A-Z ]  " names_column "${help}")
option_names("${names_column}" from_help)

file(READ ${share}/bash-completion/completions/heron-batch bash)
string(REGEX MATCH "compgen -W '[^']*' -- \"\\$cur\"\\)\\)\n    return\n  fi" bash_words "${bash}")
option_names("${bash_words}" from_bash)

file(READ ${share}/zsh/vendor-completions/_heron-batch zsh)
string(REGEX MATCHALL "\n  '[^[]*\\[|\\{[^}]*\\}" zsh_specs "${zsh}")
option_names("${zsh_specs}" from_zsh)

file(STRINGS ${share}/fish/vendor_completions.d/heron-batch.fish fish REGEX "^complete ")
set(fish_names "")
foreach(line IN LISTS fish)
  if(line MATCHES " -s ([a-z])")
    string(APPEND fish_names " -${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES " -l ([a-z]+)")
    string(APPEND fish_names " --${CMAKE_MATCH_1}")
  endif()
endforeach()
option_names("${fish_names}" from_fish)

if(from_help STREQUAL "" OR NOT from_help MATCHES "--jobs")
  message(FATAL_ERROR "no options found in --help:\n${help}")
endif()
foreach(source man bash zsh fish)
  if(NOT from_${source} STREQUAL from_help)
    message(FATAL_ERROR "the ${source} options are not --help's:\n  ${source}: ${from_${source}}\n  help: ${from_help}")
  endif()
endforeach()

message(STATUS "the same options everywhere: ${from_help}")
