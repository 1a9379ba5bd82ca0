# Registers a GoogleTest executable with CTest as one test per suite (`Suite.*`), found when
# CTest starts, as gtest_discover_tests(... DISCOVERY_MODE PRE_TEST) finds single tests.
#
# Why suites, not single tests: under the sanitizers a process that only starts and exits
# costs over a second of CPU (relocating the plug-in's millions of sanitizer records and mapping
# their shadow memory), which over some 2,500 single tests was half of the test stage on a
# 2-core machine. A failure still names the failing test in the output CTest prints.
#
# Why one process for all the suites of an executable: even one start per suite was a quarter
# of the test stage, for some 650 suites, most of which run in a fraction of a second. So the
# executable runs once, as a test of its own named after it (with the suffix), which writes
# each suite's verdict (RivizedRunSuites.cmake); each suite stays a CTest test, which reads its
# verdict (RivizedSuiteVerdict.cmake) and which CTest runs after the executable's run, as a
# fixture. `ctest -R <Suite>` therefore runs the whole executable; the executable itself runs
# one suite with --gtest_filter=<Suite>.*. OWN_PROCESS names suites whose tests check what
# happens once per process: each of them runs in a process of its own, as before.
#
# rivized_add_suite_tests(<target> [SUFFIX <suffix>] [ENVIRONMENT <var=value>...]
#                         [OWN_PROCESS <suite>...])
set(RIVIZED_LIST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RivizedListSuites.cmake")

function(rivized_add_suite_tests target)
  cmake_parse_arguments(ARG "" "SUFFIX" "ENVIRONMENT;OWN_PROCESS" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}${ARG_SUFFIX}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${RIVIZED_LIST_SUITES_SCRIPT}\")
rivized_list_suites(\"${CMAKE_COMMAND}\" \"$<TARGET_FILE:${target}>\" \"${target}\" \"${ARG_SUFFIX}\" \"${ARG_ENVIRONMENT}\"
                    \"${CMAKE_CURRENT_BINARY_DIR}/suite-reports/${target}${ARG_SUFFIX}\" \"${ARG_OWN_PROCESS}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
