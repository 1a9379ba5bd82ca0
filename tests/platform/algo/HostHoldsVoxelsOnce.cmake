# Runs HOST on FILE, a NIfTI file holding BYTES bytes of voxels, and on HEADER, the same header
# without voxels, each under /usr/bin/time; passes when the first run's peak resident memory
# exceeds the second's by less than 1.5 times BYTES: the reader holds each voxel once (the
# sanitizers add an eighth for their shadow of it), not twice.
function(peak_kilobytes file out)
  execute_process(COMMAND /usr/bin/time -f "peak %M" ${HOST} ${file} OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT err MATCHES "peak ([0-9]+)\n?$")
    message(FATAL_ERROR "no peak memory measured for ${file}:\n${err}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
peak_kilobytes(${HEADER} without)
peak_kilobytes(${FILE} with)
math(EXPR held "(${with} - ${without}) * 1024")
math(EXPR allowed "${BYTES} * 3 / 2")
message(STATUS "${held} bytes held for ${BYTES} bytes of voxels")
if(held GREATER_EQUAL allowed)
  message(FATAL_ERROR "${held} bytes held for ${BYTES} bytes of voxels (${without} KB without them, ${with} KB with)")
endif()
