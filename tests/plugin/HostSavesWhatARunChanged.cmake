# Smooths the meshes of the sample spine (an algorithm without outputs that changes its
# collection in place) and saves it: the file written holds the changed collection, which differs
# from the one opened, and is opened again as one collection.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${HOST} --run RivizedPluginSmoothMeshes ${SPINE} --save ${DIR}/smoothed.brx
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES ": status 0\nOutputs \\(0\\):\nSaved ${DIR}/smoothed.brx\n$")
  message(FATAL_ERROR "smoothing and saving failed with '${code}':\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SPINE} ${DIR}/smoothed.brx RESULT_VARIABLE different)
if(NOT different)
  message(FATAL_ERROR "the saved collection is the one opened, unsmoothed")
endif()
execute_process(COMMAND ${HOST} ${DIR}/smoothed.brx RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "^Opened 1 data element\\(s\\):\n")
  message(FATAL_ERROR "the saved collection does not open again ('${code}'):\n${out}\n${err}")
endif()
