# Shared helpers: every target of ours is built with warnings as errors, and
# each folder's sources are picked up by glob so adding a module needs no
# build-file edit.

function(orvek_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# orvek_library(NAME DIR [SOURCES files...] [PUBLIC deps...] [PRIVATE deps...]):
# a static library of every .cpp in DIR (and the SOURCES given). Its headers
# live in DIR/include/<layer>/ and that folder alone is its public include
# root, so a file reaches another layer's headers ("model/json_text.hpp")
# only when its library links that layer: an include across a forbidden line
# does not compile.
function(orvek_library name dir)
  cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${sources} ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${dir}/include)
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  orvek_warnings(${name})
endfunction()

# orvek_tests(NAME DIR [DEPS ...]): one GoogleTest program of every .cpp in
# DIR, registered with CTest test by test.
function(orvek_tests name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${dir} ${PROJECT_SOURCE_DIR}/tests)
  orvek_warnings(${name})
  # The test files of one folder share most of their headers and templates
  # (GoogleTest, JSON, Asio, the fake runtime), so they are compiled in
  # batches of up to eight: each batch parses and generates that code once
  # instead of once per file. File-local names must therefore differ between
  # the test files of one folder.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests splits a list given as a property value, so the two
  # variables are set by a file that CTest reads after the discovered tests.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT "
    "\"ORVEK_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORVEK_BINARY_DIR=${PROJECT_BINARY_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# The Asio and Beast headers are the slowest part of the build: every target
# that uses them shares one precompiled header.
function(orvek_use_asio target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_definitions(${target} PUBLIC BOOST_ASIO_NO_DEPRECATED)
  target_link_libraries(${target} PUBLIC Boost::headers Threads::Threads)
  # g++ 12 takes the sized delete of Asio's coroutine frames for a mismatch
  # with their allocation (a false alarm); every coroutine user needs this.
  target_compile_options(${target} PUBLIC -Wno-mismatched-new-delete)
  target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/asio_pch.hpp)
endfunction()
