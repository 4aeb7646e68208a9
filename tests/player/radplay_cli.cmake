# radplay from the command line: exit codes, messages and the log file.
# Run with -DRADPLAY=<path> -DWORK=<scratch dir> -DSOURCE=<repository>.
function(run expected_code)
  execute_process(COMMAND ${RADPLAY} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "radplay ${ARGN}: exit ${code}, expected ${expected_code}\n${err}")
  endif()
  set(stderr_text "${err}" PARENT_SCOPE)
  set(stdout_text "${out}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK})

# The built-in song, 10 ticks: PlayerInit's 217 writes, the ticks, the
# final 214 writes, all as "T RR VV".
run(0 --ticks 10 --log ${WORK}/ten.log)
file(STRINGS ${WORK}/ten.log lines)
list(LENGTH lines n)
list(GET lines 0 first)
list(GET lines 217 tick1)
list(GET lines -1 last)
if(NOT first STREQUAL "0 20 00" OR NOT tick1 MATCHES "^1 [0-9A-F][0-9A-F] [0-9A-F][0-9A-F]$"
   OR NOT last STREQUAL "0 F5 00")
  message(FATAL_ERROR "unexpected log: ${first} / ${tick1} / ${last}")
endif()
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9]|10) [0-9A-F][0-9A-F] [0-9A-F][0-9A-F]$")
    message(FATAL_ERROR "bad log line: ${line}")
  endif()
endforeach()

# A file that is not a module, and one the checker refuses.
run(3 ${SOURCE}/tests/player.cmake)
if(NOT stderr_text MATCHES "not a playable RAD 1.0 module: not a RAD module")
  message(FATAL_ERROR "message: ${stderr_text}")
endif()
# The first 100 bytes of a module: its pattern table is cut off.
execute_process(COMMAND head -c 100 ${SOURCE}/fuzz/corpus/rad/effects.rad
                OUTPUT_FILE ${WORK}/cut.rad)
run(3 ${WORK}/cut.rad)
if(NOT stderr_text MATCHES "runs past the end of the file")
  message(FATAL_ERROR "message: ${stderr_text}")
endif()

# Usage errors and unreadable files.
run(2 --ticks)
run(2 --bogus)
run(2 --ticks 12x)
run(1 ${WORK}/does-not-exist.rad)

# --help and --version: on standard output, exit 0; the help lists the exit
# codes.
run(0 --help)
if(NOT stdout_text MATCHES "Usage: radplay" OR NOT stdout_text MATCHES "Exit codes: 0 played"
   OR NOT stderr_text STREQUAL "")
  message(FATAL_ERROR "--help: ${stdout_text} / ${stderr_text}")
endif()
run(0 --version)
if(NOT stdout_text MATCHES "^radplay \\(TRB release kit\\) [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "--version: ${stdout_text}")
endif()
