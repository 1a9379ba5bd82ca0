# The source files of a target compile in batches of up to 32, one translation unit each: a batch
# parses Qt, Eigen, fmt, gtest and the platform's and plug-in's headers once instead of once per
# file, and generates the code of the templates its files share (gtest's, Eigen's, the standard
# library's, the fixtures') once. Against one unit per file that takes nearly half off the compile
# time of the tests and of the libraries; against batches of eight, a third off that of the tests,
# which compile without optimisation under the sanitizers and spent most of their time generating
# the same instantiations in every batch. A target's files rarely fill more than one batch, so a
# build of a few cores still has units enough to keep each core busy. So the
# names in a file's anonymous namespace, its `static` functions and its file-scope `using`
# directives meet those of the other files of its target: give helpers names that say what they
# are, and move a helper that two files need into a header instead of copying it.
# `tools/unity-check build-sanitize` compiles each target's files as one unit and shows a clash
# whichever batches the files fall into.
#
# The batches name their files from the repository root, not by absolute path, so that ccache
# serves the same batch to every checkout of the repository on this machine.
#
# A file with flags of its own (COMPILE_OPTIONS, COMPILE_DEFINITIONS, INCLUDE_DIRECTORIES or
# COMPILE_FLAGS set on the file) never shares a batch with files that lack them: files whose own
# flags agree batch together, in a folder of their own, and the batch carries their flags. Files
# that a CMakeLists may still give flags, after it has created the target, are batched once the
# folder's CMakeLists has run to its end.
#
# A target whose files each instantiate many typed trees (the image-expression engine) takes
# fewer files a batch, RIVIZED_BATCH_SIZE on the target: its parsing is a small part of such a
# file's compile time, its files share few of their trees, and many of them in one unit would be
# the one unit that a parallel build waits for at its end.

set(_RIVIZED_BATCH_SIZE 32)
set(_RIVIZED_OWN_FLAG_PROPERTIES COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_FLAGS)

# rivized_compile_in_batches(<target>)
# Batches every C++ source of the repository that <target> lists, as described above.
function(rivized_compile_in_batches target)
  # A deferred call reads its arguments when it runs: the target's name goes in as text.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL _rivized_form_batches [[${target}]])")
  # A class in an anonymous namespace, used by a class of another included file, is not an
  # error but GCC warns on it.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# A name for the flags a file has of its own: "shared" when it has none.
function(_rivized_own_flags_key source out_var)
  set(flags "")
  foreach(property IN LISTS _RIVIZED_OWN_FLAG_PROPERTIES)
    get_source_file_property(value ${source} ${property})
    if(value)
      string(APPEND flags "${property}=${value};")
    endif()
  endforeach()
  if(flags STREQUAL "")
    set(${out_var} shared PARENT_SCOPE)
  else()
    string(SHA1 key "${flags}")
    set(${out_var} ${key} PARENT_SCOPE)
  endif()
endfunction()

function(_rivized_form_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_source_dir ${target} SOURCE_DIR)
  get_target_property(target_binary_dir ${target} BINARY_DIR)
  # Each group of files whose own flags agree: its flags, and its files' paths from the root.
  set(groups "")
  foreach(source IN LISTS sources)
    get_filename_component(source_path ${source} ABSOLUTE BASE_DIR ${target_source_dir})
    get_source_file_property(generated ${source} GENERATED)
    get_source_file_property(header_only ${source} HEADER_FILE_ONLY)
    # A file that two targets of a folder list is in the batches of both.
    get_source_file_property(batched ${source} RIVIZED_BATCHED)
    if(batched)
      set(header_only OFF)
    endif()
    string(FIND "${source_path}" "${PROJECT_SOURCE_DIR}/" in_repository)
    string(FIND "${source_path}" "${PROJECT_BINARY_DIR}/" in_build)
    if(NOT source MATCHES "\\.cpp$" OR generated OR header_only OR NOT in_repository EQUAL 0
       OR in_build EQUAL 0)
      continue()
    endif()
    _rivized_own_flags_key(${source} flags)
    list(FIND groups ${flags} group)
    if(group EQUAL -1)
      list(LENGTH groups group)
      list(APPEND groups ${flags})
      set(group_${group}_flags_of ${source})
      set(group_${group}_files "")
    endif()
    file(RELATIVE_PATH from_root ${PROJECT_SOURCE_DIR} ${source_path})
    list(APPEND group_${group}_files ${from_root})
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON RIVIZED_BATCHED ON)
  endforeach()

  get_target_property(batch_size ${target} RIVIZED_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size ${_RIVIZED_BATCH_SIZE})
  endif()
  set(batches "")
  list(LENGTH groups group_count)
  if(group_count EQUAL 0)
    return()
  endif()
  math(EXPR last_group "${group_count} - 1")
  foreach(group RANGE ${last_group})
    list(GET groups ${group} flags)
    if(flags STREQUAL "shared")
      set(batch_dir ${target_binary_dir}/${target}_batches)
    else()
      set(batch_dir ${target_binary_dir}/${target}_batches/own_flags_${group})
    endif()
    set(batch_text "")
    set(seen 0)
    list(LENGTH group_${group}_files file_count)
    foreach(from_root IN LISTS group_${group}_files)
      string(APPEND batch_text "#include \"${from_root}\"\n")
      math(EXPR seen "${seen} + 1")
      math(EXPR in_batch "${seen} % ${batch_size}")
      if(in_batch EQUAL 0 OR seen EQUAL file_count)
        math(EXPR batch_index "(${seen} - 1) / ${batch_size}")
        set(batch_file ${batch_dir}/batch_${batch_index}.cpp)
        file(CONFIGURE OUTPUT ${batch_file} CONTENT "${batch_text}")
        foreach(property IN LISTS _RIVIZED_OWN_FLAG_PROPERTIES)
          get_source_file_property(value ${group_${group}_flags_of} ${property})
          if(value)
            set_source_files_properties(${batch_file} PROPERTIES ${property} "${value}")
          endif()
        endforeach()
        list(APPEND batches ${batch_file})
        set(batch_text "")
      endif()
    endforeach()
  endforeach()
  # Batches of an earlier configuration that has since lost files would still meet
  # tools/unity-check.
  file(GLOB_RECURSE written ${target_binary_dir}/${target}_batches/*.cpp)
  foreach(batch_file IN LISTS written)
    if(NOT batch_file IN_LIST batches)
      file(REMOVE ${batch_file})
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${batches})
endfunction()
