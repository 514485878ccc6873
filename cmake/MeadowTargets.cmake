# meadow_library(<target> <folder>): a static library of every .cpp in <folder>.
function(meadow_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# meadow_test(<name> <folder> <libs...>): one test program of every .cpp in
# tests/<folder>, linked with the shared test support and the named libraries.
function(meadow_test name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE meadow_test_support GTest::gtest GTest::gtest_main
    "$<LINK_GROUP:RESCAN,${ARGN}>")
  target_compile_definitions(${name} PRIVATE
    MEADOW_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/../shared/fixtures"
    MEADOW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
