# Opens an ASCII STL file with the host and saves it as a container file, opens that and saves
# it as binary STL, and once more the same way: both binary STL files must be equal byte for
# byte and hold the two triangles.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/square.stl "solid square
facet normal 0 0 1
outer loop
vertex 0 0 0
vertex 10 0 0
vertex 0 10 0
endloop
endfacet
facet normal 0 0 1
outer loop
vertex 10 0 0
vertex 10 10 0
vertex 0 10 0
endloop
endfacet
endsolid square
")
foreach(step IN ITEMS "square.stl|a.brx" "a.brx|b.stl" "b.stl|c.brx" "c.brx|d.stl")
  string(REPLACE "|" ";" files "${step}")
  list(GET files 0 from)
  list(GET files 1 to)
  execute_process(COMMAND ${HOST} --plugin ${PLUGIN} ${DIR}/${from} --save ${DIR}/${to}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # A conversion prints what it saved, and nothing else.
  if(NOT code EQUAL 0 OR NOT out STREQUAL "Saved ${DIR}/${to}\n")
    message(FATAL_ERROR "${from} -> ${to} failed with '${code}':\n${out}\n${err}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/b.stl ${DIR}/d.stl RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the STL saved after two round trips differs from the first")
endif()
file(SIZE ${DIR}/b.stl size)
if(NOT size EQUAL 184)
  message(FATAL_ERROR "expected two triangles (184 bytes), got ${size} bytes")
endif()
