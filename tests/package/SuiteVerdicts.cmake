# Builds the program of suites/ and runs CTest on it, as CI does: a failing test fails its
# suite's test, which names it with its message, while the other suites pass; a program that
# crashes fails its own test and none of its suites passes.
# -DSOURCE=<suites folder> -DDIR=<scratch folder> -DMODULES=<the project's cmake folder>
# -DGENERATOR=<CMake generator>
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${DIR}" -G "${GENERATOR}" "-DRIVIZED_CMAKE_MODULES=${MODULES}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The fixture did not configure:\n${output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The fixture did not build:\n${output}")
endif()

function(expect run output expected)
  foreach(text IN LISTS expected)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${run}: no \"${text}\" in what CTest printed:\n${output}")
    endif()
  endforeach()
endfunction()

execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --output-on-failure -j 2
                WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "A failing test passed CTest:\n${output}")
endif()
expect("A failing test" "${output}" "[  FAILED  ] Failing.One;one is not two;83% tests passed, 1 tests failed out of 6;- Failing (Failed)")

execute_process(COMMAND "${CMAKE_COMMAND}" -E env FIXTURE_CRASH=1 "${CMAKE_CTEST_COMMAND}" --output-on-failure -j 2
                WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "A crashing program passed CTest:\n${output}")
endif()
expect("A crash" "${output}" "The program ended before reporting on its tests;- fixture_tests (Failed);- Passing (Not Run);- Values/Parameterised (Not Run);17% tests passed, 5 tests failed out of 6")
