# libFuzzer harnesses for the parsers of outside input.
#
# A harness is one source file defining LLVMFuzzerTestOneInput, with its seed corpus in
# tests/fuzz/corpus/<name>/ (one input per file) and, optionally, a dictionary
# tests/fuzz/<name>.dict.
#
# - With RIVIZED_FUZZ (clang), each harness is the libFuzzer executable fuzz_<name>, built with
#   -fsanitize=fuzzer,address,undefined; tools/fuzz runs one, .ci/run runs each briefly.
# - Otherwise each harness is built against a small replay main as fuzz_<name>_replay and runs
#   every input of its corpus as an ordinary test, so harnesses never rot and every input saved
#   in the corpus (every finding among them) stays a regression case.

set(RIVIZED_FUZZ_HARNESSES "" CACHE INTERNAL "")

# rivized_add_fuzz_harness(<name> SOURCE <file> DEPS <targets...>)
# DEPS are the libraries the libFuzzer executable links (only what the parser needs, so that a
# fuzzing build compiles little); the replay executable links the plug-in, as every test does.
function(rivized_add_fuzz_harness name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz harness ${name}: no seed corpus in ${corpus}")
  endif()
  set(RIVIZED_FUZZ_HARNESSES ${RIVIZED_FUZZ_HARNESSES} ${name} CACHE INTERNAL "")
  if(RIVIZED_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${name}_replay ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    target_link_libraries(fuzz_${name}_replay PRIVATE rivized_plugin)
    add_test(NAME fuzz_${name}_corpus COMMAND fuzz_${name}_replay ${corpus})
  endif()
endfunction()
