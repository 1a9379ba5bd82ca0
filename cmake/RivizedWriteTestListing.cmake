# Run by the build once a test program is linked (see RivizedTestSuites.cmake), with
# -DEXECUTABLE=<program> -DLISTING=<file>: writes the program's tests (--gtest_list_tests) to the
# file, which CTest reads when it starts. A program that cannot list them leaves no file; CTest
# then asks it itself, and reports the failure.
file(REMOVE "${LISTING}")
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_QUIET)
if(result EQUAL 0)
  file(WRITE "${LISTING}" "${output}")
endif()
