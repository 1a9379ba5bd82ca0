# Run by CTest (cmake -P) as the test that runs every test of a GoogleTest executable in one
# process (see RivizedTestSuites.cmake), with -DEXECUTABLE=<program> -DREPORTS=<folder> and
# -DFILTER=<--gtest_filter=...> when some of its suites run apart.
#
# It writes the verdict of each suite to <folder>/<suite>.json, where the suite's own CTest
# test reads it, and passes when the program ran to its end: failing tests are reported by
# their suites. A program that ends otherwise (a sanitizer's report, a crash, a leak found at
# exit) fails this test, and no suite of it passes.
#
# With -DONLY=<file>, the run repeats only the tests that the program's run with OpenGL named
# in <file> (GL_QUESTIONS in RivizedTestSuites.cmake), when the file is newer than the program;
# a suite none of whose tests is repeated passes on that run, which took its CPU paths.
file(REMOVE_RECURSE "${REPORTS}")
file(MAKE_DIRECTORY "${REPORTS}")
set(report "${REPORTS}/all.json")
set(selection ${FILTER})
set(first_run "")
if(ONLY AND EXISTS "${ONLY}" AND "${ONLY}" IS_NEWER_THAN "${EXECUTABLE}")
  get_filename_component(first_run "${ONLY}" DIRECTORY)
  file(STRINGS "${ONLY}" repeated)
  list(JOIN repeated ":" selection)
  # The suites that run apart stay left out: FILTER holds only those, as "-<suite>.*:...".
  string(REPLACE "--gtest_filter=" "" apart "${FILTER}")
  file(WRITE "${REPORTS}/selection.flags" "--gtest_filter=${selection}${apart}\n")
  set(selection "--gtest_flagfile=${REPORTS}/selection.flags")
endif()
if(NOT (first_run AND NOT repeated))
  execute_process(COMMAND "${EXECUTABLE}" ${selection} "--gtest_output=json:${report}" RESULT_VARIABLE result)
  # GoogleTest exits with 1 when a test failed, after writing its report.
  if(NOT (result EQUAL 0 OR (result EQUAL 1 AND EXISTS "${report}")))
    file(REMOVE_RECURSE "${REPORTS}")
    message(FATAL_ERROR "The program ended before reporting on its tests (${result}): ${EXECUTABLE}")
  endif()
endif()

# write_verdicts(<report> <unrepeated>): one file per suite of the report; with <unrepeated>,
# a passing verdict for each suite that has none yet.
function(write_verdicts report unrepeated)
  file(READ "${report}" json)
  string(JSON count LENGTH "${json}" testsuites)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON suite GET "${json}" testsuites ${index})
    string(JSON name GET "${suite}" name)
    string(REPLACE "/" "~" file_name "${name}")
    if(NOT unrepeated)
      file(WRITE "${REPORTS}/${file_name}.json" "${suite}")
    elseif(NOT EXISTS "${REPORTS}/${file_name}.json")
      file(WRITE "${REPORTS}/${file_name}.json"
           "{\"name\": \"${name}\", \"failures\": 0, \"testsuite\": [], \"repeated\": \"no test of it asked about OpenGL in the run with it\"}")
    endif()
  endforeach()
endfunction()

if(EXISTS "${report}")
  write_verdicts("${report}" FALSE)
endif()
if(first_run)
  write_verdicts("${first_run}/all.json" TRUE)
endif()
