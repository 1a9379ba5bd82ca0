# Registers a GoogleTest executable with CTest as one test per suite (`Suite.*`), found when
# CTest starts, as gtest_discover_tests(... DISCOVERY_MODE PRE_TEST) finds single tests.
#
# Why suites, not single tests: under the sanitizers a process that only starts and exits
# costs about 0.3 s of CPU (mapping the plug-in and the sanitizers' shadow memory), which over
# some 2,500 single tests was half of the test stage on a 2-core machine. A suite shares one
# process; a failure still names the failing test in the output CTest prints.
#
# rivized_add_suite_tests(<target> [SUFFIX <suffix>] [ENVIRONMENT <var=value>...])
set(RIVIZED_LIST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RivizedListSuites.cmake")

function(rivized_add_suite_tests target)
  cmake_parse_arguments(ARG "" "SUFFIX" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}${ARG_SUFFIX}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${RIVIZED_LIST_SUITES_SCRIPT}\")
rivized_list_suites(\"$<TARGET_FILE:${target}>\" \"${target}\" \"${ARG_SUFFIX}\" \"${ARG_ENVIRONMENT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
