# Unity builds: a target's units are compiled in batches, each batch one
# generated file that includes its units by their path from the source
# root. A batch parses the heavy headers (the standard library, log4cxx,
# OpenSSL, GoogleTest) once for all of its units, which more than halves
# the cost of a cold build. The generated files name the units relative to
# the source root, so they read the same in every clone and the compiler
# cache serves them across clones. A unit of a batch must therefore not
# define a name at file scope that another unit of its folder defines too
# (anonymous namespaces and static functions included): name such helpers
# after what they do in their file.
option(QUILLMAR_UNITY_BUILD "Compile each folder's units in batches" ON)
set(QUILLMAR_UNITY_BATCH_SIZE 8 CACHE STRING "Units per batch of a unity build")

# _quillmar_unity_sources(<out-var> <target> <sources...>)
# The batch files of the sources (or the sources themselves when unity
# builds are off). Batches follow the sorted paths, so a new unit moves
# only the units after it in its folder.
function(_quillmar_unity_sources out target)
  set(_sources ${ARGN})
  if(NOT QUILLMAR_UNITY_BUILD OR target IN_LIST QUILLMAR_UNITY_EXCLUDED)
    set(${out} ${_sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT _sources)
  set(_dir ${CMAKE_BINARY_DIR}/unity/${target})
  set(_batches "")
  set(_content "")
  set(_count 0)
  set(_index 0)
  foreach(_source IN LISTS _sources)
    file(RELATIVE_PATH _relative ${CMAKE_SOURCE_DIR} ${_source})
    string(APPEND _content "#include \"${_relative}\"\n")
    math(EXPR _count "${_count} + 1")
    if(_count EQUAL QUILLMAR_UNITY_BATCH_SIZE)
      file(CONFIGURE OUTPUT ${_dir}/unity_${_index}.cpp CONTENT "${_content}" @ONLY)
      list(APPEND _batches ${_dir}/unity_${_index}.cpp)
      set(_content "")
      set(_count 0)
      math(EXPR _index "${_index} + 1")
    endif()
  endforeach()
  if(_count GREATER 0)
    file(CONFIGURE OUTPUT ${_dir}/unity_${_index}.cpp CONTENT "${_content}" @ONLY)
    list(APPEND _batches ${_dir}/unity_${_index}.cpp)
  endif()
  # The units stay listed for editors and tools, but only the batches build.
  set_source_files_properties(${_sources} PROPERTIES HEADER_FILE_ONLY ON)
  # In a batch every unit is an included file, for which the compiler warns
  # about classes that derive from a type of an anonymous namespace (each
  # test fixture's test cases do); the warning is meant for headers shared
  # by several units, which a batch is not.
  set_source_files_properties(${_batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  set(${out} ${_batches} ${_sources} PARENT_SCOPE)
endfunction()

# quillmar_library(<target> DEPENDS <targets...>)
# One static library per source folder; its sources are the folder's .cpp
# files, so adding a unit never means editing a list.
function(quillmar_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
    _quillmar_unity_sources(_sources ${target} ${_sources})
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  else()
    # A folder whose first unit has not landed yet, or one of headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# quillmar_test(<name> DEPENDS <targets...> [SERIAL])
# One GoogleTest executable per source folder under tests/, built from the
# folder's .cpp files. SERIAL tests hold a CTest resource lock so that they
# run one at a time.
function(quillmar_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  _quillmar_unity_sources(_sources ${name} ${_sources})
  # Says when a run passed and failed nothing, for CTest to show it skipped.
  list(APPEND _sources ${PROJECT_SOURCE_DIR}/tests/SkippedRunMarker.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(QUILLMAR_SANITIZE)
    # Test code needs no optimisation: at -O0 the tests of a sanitizer
    # build compile in a third of the time and run as fast, since the
    # code they test is optimised in its own library.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # One CTest test per test suite, listed from the executable after each
  # link (QuillmarTestSuites.cmake).
  set(_lock "")
  if(ARG_SERIAL)
    set(_lock quillmar_program)
  endif()
  set(_ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTEST_EXECUTABLE=$<TARGET_FILE:${name}> -DCTEST_FILE=${_ctest_file}
            -DTIMEOUT=300 -DRESOURCE_LOCK=${_lock}
            -P ${PROJECT_SOURCE_DIR}/cmake/QuillmarTestSuites.cmake
    BYPRODUCTS ${_ctest_file}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_ctest_file})
endfunction()
