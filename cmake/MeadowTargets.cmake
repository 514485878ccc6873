# meadow_library(<target> <folder>): a static library of every .cpp in <folder>.
function(meadow_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(MEADOW_LIB_PCH)
    # The standard headers the engine's headers pull in, parsed once per
    # library: they are nine tenths of what a source file compiles.
    target_precompile_headers(${target} PRIVATE <algorithm> <atomic> <cmath> <cstdint> <cstdio>
      <cstring> <deque> <functional> <map> <memory> <mutex> <new> <set> <string> <unordered_map>
      <vector>)
  endif()
endfunction()

# meadow_test(<name> <folder> <libs...>): one test program of every .cpp in
# tests/<folder>, linked with the shared test support and the named libraries.
# CTest knows each test by its name (one process per test, for selection with
# -R) and each program once more as "whole:<name>": the program run whole,
# shuffled and repeated, printing only failures. It skips the tests that must
# run in a process of their own (a suite named "...DeathTest" or with "Alone"
# in its name), which scripts/test starts one by one.
function(meadow_test name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  meadow_test_program(${name} "${sources}" ${ARGN})
  meadow_register_tests(${name})
endfunction()

# meadow_register_tests(<program>): CTest's tests of a test program, by name
# and whole (above).
function(meadow_register_tests name)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  add_test(NAME whole:${name} COMMAND ${name} --gtest_shuffle --gtest_repeat=2 --gtest_brief=1
    --gtest_filter=-*DeathTest.*:*Alone*.*)
  set_tests_properties(whole:${name} PROPERTIES LABELS whole TIMEOUT 900)
endfunction()

# meadow_test_program(<name> <sources> <libs...>): a test program of the
# sources (a list), with the test programs' main, the shared test support and
# the named libraries.
function(meadow_test_program name sources)
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(${name} PRIVATE meadow_test_support GTest::gtest
    "$<LINK_GROUP:RESCAN,${ARGN}>")
  target_compile_definitions(${name} PRIVATE
    MEADOW_FIXTURES_DIR="${MEADOW_FIXTURES_DIR}"
    MEADOW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(MEADOW_TEST_PCH)
    # The framework and the standard headers most tests include, parsed once
    # per program (not shared: a program reusing another's would wait for
    # that one to link).
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <algorithm> <cstdint> <cstring>
      <functional> <memory> <string> <vector>)
  endif()
endfunction()
