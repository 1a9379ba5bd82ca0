# Run by CTest (cmake -P) as the test that runs every test of a GoogleTest executable in one
# process (see RivizedTestSuites.cmake), with -DEXECUTABLE=<program> -DREPORTS=<folder> and
# -DFILTER=<--gtest_filter=...> when some of its suites run apart.
#
# It writes the verdict of each suite to <folder>/<suite>.json, where the suite's own CTest
# test reads it, and passes when the program ran to its end: failing tests are reported by
# their suites. A program that ends otherwise (a sanitizer's report, a crash, a leak found at
# exit) fails this test, and no suite of it passes.
file(REMOVE_RECURSE "${REPORTS}")
file(MAKE_DIRECTORY "${REPORTS}")
set(report "${REPORTS}/all.json")
execute_process(COMMAND "${EXECUTABLE}" ${FILTER} "--gtest_output=json:${report}" RESULT_VARIABLE result)
# GoogleTest exits with 1 when a test failed, after writing its report.
if(NOT (result EQUAL 0 OR (result EQUAL 1 AND EXISTS "${report}")))
  file(REMOVE_RECURSE "${REPORTS}")
  message(FATAL_ERROR "The program ended before reporting on its tests (${result}): ${EXECUTABLE}")
endif()
file(READ "${report}" json)
string(JSON count LENGTH "${json}" testsuites)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON suite GET "${json}" testsuites ${index})
  string(JSON name GET "${suite}" name)
  string(REPLACE "/" "~" file_name "${name}")
  file(WRITE "${REPORTS}/${file_name}.json" "${suite}")
endforeach()
