# Builds the program of suites/ and runs CTest on it, as CI does: a failing test fails its
# suite's test, which names it with its message, while the other suites pass; a program that
# crashes fails its own test and none of its suites passes. The run without OpenGL of a program
# registered with and without it repeats exactly the tests that asked about OpenGL in the first
# run, and a suite it repeats nothing of passes.
# -DSOURCE=<suites folder> -DDIR=<scratch folder> -DMODULES=<the project's cmake folder>
# -DREPOSITORY=<the repository> -DGENERATOR=<CMake generator>
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${DIR}" -G "${GENERATOR}" "-DRIVIZED_CMAKE_MODULES=${MODULES}"
                        "-DRIVIZED_REPOSITORY=${REPOSITORY}"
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

# expect_ctest(<what> PASSES|FAILS <selection> <texts> [<variable>=<value>...]): runs CTest on
# the tests of the fixture that <selection> picks (-R or -E and a pattern), in the environment
# given, and expects its outcome and each text in what it prints.
function(expect_ctest what outcome selection texts)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN} "${CMAKE_CTEST_COMMAND}" --output-on-failure -j 2 ${selection}
                  WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(passed PASSES)
  else()
    set(passed FAILS)
  endif()
  if(NOT passed STREQUAL outcome)
    message(FATAL_ERROR "${what}: CTest ${passed} where it should be ${outcome}:\n${output}")
  endif()
  expect("${what}" "${output}" "${texts}")
endfunction()

set(suites_fixture -E "^(gl_fixture_tests|Gl)")
expect_ctest("A failing test" FAILS "${suites_fixture}"
             "[  FAILED  ] Failing.One;one is not two;83% tests passed, 1 tests failed out of 6;- Failing (Failed)")
expect_ctest("A crash" FAILS "${suites_fixture}"
             "The program ended before reporting on its tests;- fixture_tests (Failed);- Passing (Not Run);- Values/Parameterised (Not Run);17% tests passed, 5 tests failed out of 6"
             FIXTURE_CRASH=1)

set(gl_fixture -R "^(gl_fixture_tests|Gl)")
expect_ctest("Without OpenGL" PASSES "${gl_fixture}" "GlQuiet.withoutGl;GlApart.withoutGl;100% tests passed, 0 tests failed out of 12")
file(READ "${DIR}/suite-reports/gl_fixture_tests.withoutGl/selection.flags" selection)
set(expected "--gtest_filter=GlAsking.Asks:GlAsking.FailsWithoutGlOnDemand:GlSkipping.Skips:GlSetUpAsks.*-GlApart.*\n")
if(NOT selection STREQUAL expected)
  message(FATAL_ERROR "The run without OpenGL selected ${selection}instead of ${expected}")
endif()
expect_ctest("A test failing without OpenGL" FAILS "${gl_fixture}"
             "[  FAILED  ] GlAsking.FailsWithoutGlOnDemand;fails without OpenGL;- GlAsking.withoutGl (Failed)"
             FIXTURE_FAIL_WITHOUT_GL=1)
