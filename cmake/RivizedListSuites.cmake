# Read by CTest when it starts (see RivizedTestSuites.cmake): takes the tests that a GoogleTest
# executable listed when it was built (or asks it for them), adds the test that runs them all,
# and one CTest test per suite that reads the suite's verdict. A suite heading is a line that
# starts with the suite's name and a dot; test lines are indented and may carry parameters with
# any characters, so only headings are matched.
set(RIVIZED_RUN_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RivizedRunSuites.cmake")
set(RIVIZED_SUITE_VERDICT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RivizedSuiteVerdict.cmake")
set(RIVIZED_WRITE_TEST_LISTING_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RivizedWriteTestListing.cmake")

function(rivized_list_suites cmake executable target suffix environment reports own_process gl_questions questioners
                             listing)
  if(NOT EXISTS "${executable}")
    # Reported as a failing test rather than silently leaving the executable's tests out.
    add_test("${target}${suffix}_NOT_BUILT" "${executable}")
    return()
  endif()
  # The build writes the listing once the program is linked (RivizedWriteTestListing.cmake);
  # where it could not, the same script asks the program here and keeps its answer, so that a
  # program registered twice (with and without OpenGL) is asked once: under the sanitizers each
  # start costs over a second.
  if(NOT EXISTS "${listing}" OR NOT "${listing}" IS_NEWER_THAN "${executable}")
    execute_process(COMMAND "${cmake}" "-DEXECUTABLE=${executable}" "-DLISTING=${listing}"
                            -P "${RIVIZED_WRITE_TEST_LISTING_SCRIPT}")
  endif()
  if(NOT EXISTS "${listing}")
    add_test("${target}${suffix}_LISTING_FAILED" "${executable}" --gtest_list_tests)
    return()
  endif()
  file(READ "${listing}" output)
  set(run "${target}${suffix}")
  # The suites that run in processes of their own are left out of the executable's run.
  set(filter "")
  if(own_process)
    list(TRANSFORM own_process APPEND ".*" OUTPUT_VARIABLE patterns)
    list(JOIN patterns ":" patterns)
    set(filter "--gtest_filter=-${patterns}")
  endif()
  set(repeat "")
  # Only this run names the tests that asked about OpenGL: a suite run apart would write over it.
  set(run_environment ${environment})
  if(gl_questions STREQUAL "RECORD")
    list(APPEND run_environment "RIVIZED_GL_QUESTIONERS=${questioners}")
  elseif(gl_questions STREQUAL "REPEAT")
    set(repeat "-DONLY=${questioners}")
  endif()
  add_test("${run}" "${cmake}" "-DEXECUTABLE=${executable}" "-DFILTER=${filter}" "-DREPORTS=${reports}" ${repeat}
           -P "${RIVIZED_RUN_SUITES_SCRIPT}")
  set_tests_properties("${run}" PROPERTIES ENVIRONMENT "${run_environment}" FIXTURES_SETUP "${run}")
  if(repeat)
    set_tests_properties("${run}" PROPERTIES FIXTURES_REQUIRED "${target}")
  elseif(gl_questions STREQUAL "RECORD")
    # Started before the others, so that the run repeating some of its tests can start early
    # too, rather than alone at the end of a parallel CTest with its other cores idle.
    set_tests_properties("${run}" PROPERTIES COST 1000)
  endif()
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." headings "${output}")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^\n?(.*)\\.$" "\\1" suite "${heading}")
    list(FIND own_process "${suite}" apart)
    if(apart GREATER -1)
      add_test("${suite}${suffix}" "${executable}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}${suffix}" PROPERTIES ENVIRONMENT "${environment}")
    else()
      add_test("${suite}${suffix}" "${cmake}" "-DREPORTS=${reports}" "-DSUITE=${suite}"
               -P "${RIVIZED_SUITE_VERDICT_SCRIPT}")
      set_tests_properties("${suite}${suffix}" PROPERTIES FIXTURES_REQUIRED "${run}")
    endif()
  endforeach()
endfunction()
