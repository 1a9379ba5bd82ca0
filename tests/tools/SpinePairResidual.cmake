# Writes the spine pair into DIR, checks the truth file with CHECK (Python) and runs the residual
# tool: the moved copy lies about 10 mm away, the spine from itself 0 mm, and --below fails
# for the moved copy and passes for the spine itself.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${PAIR} ${DIR}/fixed.brx ${DIR}/moving.brx ${DIR}/truth.json RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "rivized-spine-pair failed: ${code}")
endif()
execute_process(COMMAND python3 ${CHECK} ${DIR}/truth.json RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the truth file does not hold what it should:\n${out}${err}")
endif()

execute_process(COMMAND ${RESIDUAL} ${DIR}/fixed.brx ${DIR}/moving.brx ${DIR}/fixed.brx
                RESULT_VARIABLE code OUTPUT_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "rivized-residual failed: ${code}\n${out}")
endif()
# 5 vertebrae: 6 keypoints and 1026 vertices each.
if(NOT out MATCHES "moving.brx +keypoints +1[0-9]\\.[0-9]+ \\(30\\), vertices +[5-9]\\.[0-9]+ \\(5130\\)\n")
  message(FATAL_ERROR "unexpected residual of the moved copy:\n${out}")
endif()
if(NOT out MATCHES "fixed.brx +keypoints +0\\.000 \\(30\\), vertices +0\\.000 \\(5130\\)\n$")
  message(FATAL_ERROR "unexpected residual of the spine itself:\n${out}")
endif()

execute_process(COMMAND ${RESIDUAL} --below 1 ${DIR}/fixed.brx ${DIR}/moving.brx RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "--below 1 should fail for the moved copy, exit code ${code}")
endif()
execute_process(COMMAND ${RESIDUAL} --below 0.001 ${DIR}/fixed.brx ${DIR}/fixed.brx RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "--below 0.001 should pass for the spine itself, exit code ${code}")
endif()
execute_process(COMMAND ${RESIDUAL} ${DIR}/fixed.brx ${DIR}/truth.json RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
if(NOT code EQUAL 2)
  message(FATAL_ERROR "a file that holds no collection should give exit code 2, got ${code}")
endif()
