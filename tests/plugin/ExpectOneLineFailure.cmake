# Runs COMMAND (its arguments separated by "^^") and passes when it exits normally with a non-zero
# code (a crash does not count) and writes exactly one line to standard error, matching EXPECTED.
# With LOGGED set, the log lines of the host may come first: the last line must match. With CODE
# set, the exit code must be that one.
string(REPLACE "^^" ";" COMMAND "${COMMAND}")
# An open that outlasts its quiet period on a slow machine would show its progress first.
set(ENV{RIVIZED_PROGRESS_QUIET_SECONDS} 3600)
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code MATCHES "^[0-9]+$")
  message(FATAL_ERROR "expected a non-zero exit code, the process ended with '${code}'; stderr:\n${err}")
endif()
if(code EQUAL 0)
  message(FATAL_ERROR "expected a failure, got exit code 0; stderr:\n${err}")
endif()
if(DEFINED CODE AND NOT code EQUAL CODE)
  message(FATAL_ERROR "expected exit code ${CODE}, got ${code}; stderr:\n${err}")
endif()
if(LOGGED)
  string(REGEX REPLACE "^(.*\n)?([^\n]*\n)$" "\\2" err "${err}")
endif()
string(REGEX MATCHALL "\n" newlines "${err}")
list(LENGTH newlines lines)
if(NOT lines EQUAL 1)
  message(FATAL_ERROR "expected one line on stderr, got ${lines}:\n${err}")
endif()
string(REGEX REPLACE "\n$" "" line "${err}")
if(NOT line MATCHES "${EXPECTED}")
  message(FATAL_ERROR "stderr does not match '${EXPECTED}':\n${err}")
endif()
