# Run by the build once a test program is linked (see RivizedTestSuites.cmake), with
# -DEXECUTABLE=<program> -DLISTING=<file>: writes the program's tests (--gtest_list_tests) to the
# file, which CTest reads when it starts. A program that cannot list them leaves no file. CTest
# runs this script itself where the file is missing or older than the program, and reports a
# program that still cannot list its tests.
file(REMOVE "${LISTING}")
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_QUIET)
if(result EQUAL 0)
  file(WRITE "${LISTING}" "${output}")
endif()
