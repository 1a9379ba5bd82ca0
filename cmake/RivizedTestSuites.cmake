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
# GL_QUESTIONS RECORD has the run (the program's main of tests/support, with OpenGL on) name
# the tests that asked about OpenGL; GL_QUESTIONS REPEAT, given to a second registration of the
# same program whose environment turns OpenGL off, runs only those after the first run. Every
# other test took its CPU path in the first run already, exactly as it would in the second.
#
# rivized_add_suite_tests(<target> [SUFFIX <suffix>] [ENVIRONMENT <var=value>...]
#                         [OWN_PROCESS <suite>...] [GL_QUESTIONS RECORD|REPEAT])
set(RIVIZED_LIST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RivizedListSuites.cmake")
set(RIVIZED_WRITE_TEST_LISTING_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RivizedWriteTestListing.cmake")

function(rivized_add_suite_tests target)
  cmake_parse_arguments(ARG "" "SUFFIX;GL_QUESTIONS" "ENVIRONMENT;OWN_PROCESS" ${ARGN})
  # The build asks the program for its tests as soon as it is linked, beside the other build
  # steps: asked by CTest as it starts, one program after another, the sixty programs under the
  # sanitizers kept one core of two idle for half a minute.
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}.tests")
  get_target_property(listed ${target} RIVIZED_TESTS_LISTED)
  if(NOT listed)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" "-DEXECUTABLE=$<TARGET_FILE:${target}>" "-DLISTING=${listing}"
              -P "${RIVIZED_WRITE_TEST_LISTING_SCRIPT}"
      VERBATIM)
    set_target_properties(${target} PROPERTIES RIVIZED_TESTS_LISTED TRUE)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}${ARG_SUFFIX}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${RIVIZED_LIST_SUITES_SCRIPT}\")
rivized_list_suites(\"${CMAKE_COMMAND}\" \"$<TARGET_FILE:${target}>\" \"${target}\" \"${ARG_SUFFIX}\" \"${ARG_ENVIRONMENT}\"
                    \"${CMAKE_CURRENT_BINARY_DIR}/suite-reports/${target}${ARG_SUFFIX}\" \"${ARG_OWN_PROCESS}\"
                    \"${ARG_GL_QUESTIONS}\" \"${CMAKE_CURRENT_BINARY_DIR}/suite-reports/${target}/gl-questioners.txt\"
                    \"${listing}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
