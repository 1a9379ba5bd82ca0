# Tries rivized-compare-labels on the files of compare_labels_fixtures (FIXTURES), written into
# DIR: meshes that enclose their label's voxels pass, meshes turned inside out or of another size
# fail with a line saying so, and a label map on a left-handed grid, turned into meshes and drawn
# back by the host (HOST), passes with outward meshes.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${FIXTURES} ${DIR} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "compare_labels_fixtures failed: ${code}")
endif()

# collection | exit code | expected on standard error
set(cases
  "outward.brx|0|^$"
  "inward.brx|1|^Box: its meshes enclose a negative volume, -1.0000 times that of its voxels: they are inside out\n$"
  "shrunk.brx|1|^Box: its meshes enclose 0.1250 times the volume of its voxels, not within 0.8 to 1.25\n$")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 collection)
  list(GET fields 1 expected_code)
  list(GET fields 2 expected_error)
  execute_process(COMMAND ${COMPARE} ${DIR}/box.nii ${DIR}/box.nii ${DIR}/${collection}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code OR NOT err MATCHES "${expected_error}")
    message(FATAL_ERROR "${collection}: exit code ${code}, expected ${expected_code}\n${out}${err}")
  endif()
endforeach()

foreach(run
    "--run;RivizedPluginGenericASCFromMultiLabelMap;${DIR}/mirrored.nii;--set;addMissing=false;--save;${DIR}/mirrored.brx"
    "--run;RivizedPluginConvertToMultiLabelMap;${DIR}/mirrored.nii;${DIR}/mirrored.brx;--save;${DIR}/redrawn.nii")
  execute_process(COMMAND ${HOST} ${run} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "rivized-host ${run}: exit code ${code}\n${out}${err}")
  endif()
endforeach()
execute_process(COMMAND ${COMPARE} ${DIR}/mirrored.nii ${DIR}/redrawn.nii ${DIR}/mirrored.brx
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "\nBall .* 0\\.9[0-9]+\nSlab .* 0\\.9[0-9]+\n0 of 10560 voxels differ\n$")
  message(FATAL_ERROR "the left-handed map: exit code ${code}\n${out}${err}")
endif()
