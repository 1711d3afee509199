# quillmar_library(<target> DEPENDS <targets...>)
# One static library per source folder; its sources are the folder's .cpp
# files, so adding a unit never means editing a list.
function(quillmar_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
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
