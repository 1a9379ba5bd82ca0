# Runs HOST (its arguments separated by "^^"; a command that limits it may come first) on FILE,
# a NIfTI file holding BYTES bytes of voxels, and on HEADER, the same header without voxels,
# each under /usr/bin/time; passes when the first run's peak resident memory exceeds the
# second's by less than 1.5 times BYTES: the reader holds each voxel once (the sanitizers add an
# eighth for their shadow of it), not twice. With SAVE_AS, extensions separated by "^^", the host
# instead opens FILE and saves it as each of them, into OUT, and each run must succeed within the
# same bound: a writer holds no second copy of what it writes.
string(REPLACE "^^" ";" HOST "${HOST}")
string(REPLACE "^^" ";" SAVE_AS "${SAVE_AS}")
function(peak_kilobytes out)
  execute_process(COMMAND /usr/bin/time -f "peak %M" ${HOST} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET
                  ERROR_VARIABLE err)
  if(NOT err MATCHES "peak ([0-9]+)\n?$")
    message(FATAL_ERROR "no peak memory measured for ${ARGN}:\n${err}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${out}_code ${code} PARENT_SCOPE)
  set(${out}_err ${err} PARENT_SCOPE)
endfunction()
function(expect_held_once without with what)
  math(EXPR held "(${with} - ${without}) * 1024")
  math(EXPR allowed "${BYTES} * 3 / 2")
  message(STATUS "${held} bytes held to ${what} ${BYTES} bytes of voxels")
  if(held GREATER_EQUAL allowed)
    message(FATAL_ERROR "${held} bytes held to ${what} ${BYTES} bytes of voxels (${without} KB without them, ${with} KB with)")
  endif()
endfunction()
peak_kilobytes(without ${HEADER})
if(NOT SAVE_AS)
  peak_kilobytes(with ${FILE})
  expect_held_once(${without} ${with} "open")
endif()
foreach(extension IN LISTS SAVE_AS)
  set(saved ${OUT}.${extension})
  file(REMOVE ${saved})
  peak_kilobytes(saving ${FILE} --save ${saved})
  if(NOT saving_code EQUAL 0 OR NOT EXISTS ${saved})
    message(FATAL_ERROR "saving as .${extension} failed with '${saving_code}':\n${saving_err}")
  endif()
  expect_held_once(${without} ${saving} "open and save as .${extension}")
  file(REMOVE ${saved})
endforeach()
