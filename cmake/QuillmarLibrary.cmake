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
# folder's .cpp files. SERIAL tests hold a CTest resource lock so tests
# that start the program run one at a time.
function(quillmar_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    QUILLMAR_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QUILLMAR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(_props TIMEOUT 300)
  if(ARG_SERIAL)
    list(APPEND _props RESOURCE_LOCK quillmar_program)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${_props})
endfunction()
