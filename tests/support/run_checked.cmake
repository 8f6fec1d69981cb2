# For the tests that are CMake scripts: run(COMMAND ARGS...) runs a command,
# ends the script with the command's output when it fails, and otherwise
# leaves its standard output in `last_output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}${error}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()
