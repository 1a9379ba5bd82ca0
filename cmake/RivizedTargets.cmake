# Helpers that give every folder the same kind of target.
#
# - Platform libraries (the stand-in host) are shared, so registries and singletons exist once per
#   process, as with a real host.
# - Each plug-in subsystem folder is a static, position-independent library; the plug-in shared
#   library is assembled from all of them (whole archive, so load-time registrations survive).
# - Includes are rooted at the repository: #include "transforms/ScaledIso3.h".
# - Their files compile in batches (cmake/RivizedUnityBatches.cmake).

set(RIVIZED_EXPORTED_TARGETS "" CACHE INTERNAL "")
set(RIVIZED_SUBSYSTEM_TARGETS "" CACHE INTERNAL "")

function(_rivized_export target export_name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  add_library(Rivized::${export_name} ALIAS ${target})
  set(RIVIZED_EXPORTED_TARGETS ${RIVIZED_EXPORTED_TARGETS} ${target} CACHE INTERNAL "")
endfunction()

# Every library's folder and declared dependencies, the one statement of the layering: the
# layering test (tools/check-layers) holds includes and linked symbols to it.
function(_rivized_record_layer target)
  string(REPLACE ";" "," deps "${ARGN}")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY RIVIZED_LAYERS "${target}|${folder}|${deps}")
endfunction()

# rivized_keep_pointer_checks(<target>): a library that reads the bytes of outside input (files,
# text) keeps the pointer checks that the sanitizer build leaves out elsewhere
# (RIVIZED_POINTER_CHECKS, see CMakeLists.txt).
function(rivized_keep_pointer_checks target)
  if(RIVIZED_POINTER_CHECKS)
    target_compile_options(${target} PRIVATE -fsanitize=${RIVIZED_POINTER_CHECKS})
  endif()
endfunction()

# rivized_run_by_no_test(<target>...): programs that no test and no fuzz harness runs (the dumps
# and timings of the comparisons with other tools, the steps of the main job that only
# docs/walkthroughs.md runs, on an optimised build). The sanitizer build, CI's, leaves them out of
# its default build, where they cost a minute of a two-core machine and checked nothing but that
# they compile; the optimised build (tools/test, the README's) makes them as before, and either
# builds one when named as a target.
function(rivized_run_by_no_test)
  if(RIVIZED_SANITIZE)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# rivized_add_platform_library(<name> SOURCES ... PUBLIC_DEPS ... PRIVATE_DEPS ...)
function(rivized_add_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(target rivized_platform_${name})
  add_library(${target} SHARED ${ARG_SOURCES})
  rivized_compile_in_batches(${target})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  _rivized_record_layer(${target} ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS})
  _rivized_export(${target} platform_${name})
endfunction()

# rivized_add_subsystem(<name> [COLD_UNDER_TESTS] SOURCES ... DEPS ...)
# DEPS are the subsystem libraries and platform libraries this folder may include.
# COLD_UNDER_TESTS: see below.
function(rivized_add_subsystem name)
  cmake_parse_arguments(ARG "COLD_UNDER_TESTS" "" "SOURCES;DEPS" ${ARGN})
  set(target rivized_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  _rivized_record_layer(${target} ${ARG_DEPS})
  rivized_compile_in_batches(${target})
  # Under the sanitizers a subsystem whose code takes long to compile and little of the tests'
  # time (COLD_UNDER_TESTS) compiles at -Og instead of the build's -O1, with all of the build's
  # checks: its typed image-expression trees and Eigen code take a third to three fifths less
  # time so. -Og leaves Eigen's small products as calls, though, and the others' loops are hot
  # in the tests (at -Og, an ICP over a large cloud took half as long again, and the 2D/3D
  # registrations a quarter).
  if(RIVIZED_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND ARG_COLD_UNDER_TESTS)
    target_compile_options(${target} PRIVATE -Og)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  # A subsystem this one builds on is named in RIVIZED_SUBSYSTEM_DEPS and lends its usage
  # requirements, not its archive: the plug-in links every subsystem whole exactly once.
  set(own_deps "")
  foreach(dep IN LISTS ARG_DEPS)
    if(dep IN_LIST RIVIZED_SUBSYSTEM_TARGETS)
      set_property(TARGET ${target} APPEND PROPERTY RIVIZED_SUBSYSTEM_DEPS ${dep})
      # A fuzzing build compiles only the libraries its harnesses link.
      if(NOT RIVIZED_FUZZ)
        add_dependencies(${target} ${dep})
      endif()
      get_target_property(dep_deps ${dep} INTERFACE_LINK_LIBRARIES)
      if(dep_deps)
        list(APPEND own_deps ${dep_deps})
      endif()
    else()
      list(APPEND own_deps ${dep})
    endif()
  endforeach()
  set(ARG_DEPS ${own_deps})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set(RIVIZED_SUBSYSTEM_TARGETS ${RIVIZED_SUBSYSTEM_TARGETS} ${target} CACHE INTERNAL "")
endfunction()

# The plug-in library the host loads: every subsystem, whole. Its public interface carries what
# the subsystems' headers need (the platform, Eigen, fmt ...), never a second copy of their code.
function(rivized_assemble_plugin)
  add_library(rivized_plugin SHARED ${PROJECT_SOURCE_DIR}/plugin/PluginEntryPoints.cpp)
  set_target_properties(rivized_plugin PROPERTIES OUTPUT_NAME RivizedPlugin)
  target_include_directories(rivized_plugin PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  set(public_deps "")
  foreach(sub IN LISTS RIVIZED_SUBSYSTEM_TARGETS)
    target_link_libraries(rivized_plugin PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${sub}>")
    get_target_property(deps ${sub} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(dep AND NOT dep IN_LIST RIVIZED_SUBSYSTEM_TARGETS)
        list(APPEND public_deps ${dep})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES public_deps)
  target_link_libraries(rivized_plugin PUBLIC ${public_deps})
  target_link_options(rivized_plugin PRIVATE -Wl,--no-undefined)
  _rivized_export(rivized_plugin Plugin)
endfunction()

# Writes <build>/layers.json: each library's name, folder, declared dependencies and built file,
# for tools/check-layers (the layering test and the dependency picture of the docs).
function(rivized_write_layers)
  get_property(layers GLOBAL PROPERTY RIVIZED_LAYERS)
  set(entries "")
  foreach(layer IN LISTS layers)
    string(REPLACE "|" ";" parts "${layer}")
    list(GET parts 0 name)
    list(GET parts 1 folder)
    list(LENGTH parts count)
    set(deps "")
    if(count GREATER 2)
      list(GET parts 2 deps)
    endif()
    string(REPLACE "," "\",\"" deps "${deps}")
    if(entries)
      string(APPEND entries ",\n")
    endif()
    string(APPEND entries "  {\"name\": \"${name}\", \"folder\": \"${folder}\", \"deps\": [\"${deps}\"], "
                          "\"file\": \"$<TARGET_FILE:${name}>\"}")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/layers.json
       CONTENT "{\"source_dir\": \"${PROJECT_SOURCE_DIR}\", \"targets\": [\n${entries}\n]}\n")
endfunction()
