# Renders PAGE as man shows it in an 80-column terminal, with every groff
# warning on, and fails on any warning or any line over 80 columns. ASCII
# output, with the overstriking for bold and underline taken out, has one
# byte per column, so a line's length is its width.
find_program(GROFF groff)
find_program(COL col)
if(NOT GROFF OR NOT COL)
  message("groff or col not found (Debian: groff-base, bsdextrautils): skipped")
  cmake_language(EXIT 77)
endif()

execute_process(COMMAND ${GROFF} -t -man -Tascii -rLL=80n -ww ${PAGE}
                COMMAND ${COL} -bx
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULTS_VARIABLE results)
if(NOT results MATCHES "^0;0$")
  message(FATAL_ERROR "rendering ${PAGE} failed (${results}):\n${warnings}")
endif()
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE} renders with warnings at 80 columns:\n${warnings}")
endif()

# man-db's own checks too (its preprocessors and line-length handling), where
# it is installed.
find_program(MAN man)
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
                          ${MAN} --warnings -l ${PAGE}
                  OUTPUT_QUIET ERROR_VARIABLE man_warnings RESULT_VARIABLE man_result)
  if(NOT man_result EQUAL 0 OR NOT man_warnings STREQUAL "")
    message(FATAL_ERROR "man --warnings -l ${PAGE} at MANWIDTH=80 (status ${man_result}):\n${man_warnings}")
  endif()
endif()

string(REPLACE ";" "\\;" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(wide "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(LENGTH "${line}" width)
  if(width GREATER 80)
    string(APPEND wide "  line ${number} (${width} columns): ${line}\n")
  endif()
endforeach()
if(NOT wide STREQUAL "")
  message(FATAL_ERROR "${PAGE} has lines over 80 columns:\n${wide}")
endif()
if(number LESS 10)
  message(FATAL_ERROR "${PAGE} rendered to almost nothing:\n${text}")
endif()
message("${PAGE}: ${number} lines, none over 80 columns, no warning")
