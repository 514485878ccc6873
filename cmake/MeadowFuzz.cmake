# Fuzz targets (tests/fuzz): a library of the targets, the corpus writer that
# makes their seeds and regression inputs at build time, the replay test that
# runs each target over them, and with MEADOW_FUZZ one libFuzzer program per
# target (clang only; scripts/fuzz builds and runs them).
# One line: scripts/fuzz reads the list from here.
set(MEADOW_FUZZ_TARGETS archive resources level dict_record table_record idmap_record script ini object char_library motion sound_description wave base64 text)
set(fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${fuzz_dir}/fz_*.cpp)
list(REMOVE_ITEM fuzz_sources ${fuzz_dir}/fz_corpus_main.cpp ${fuzz_dir}/fz_replay_test.cpp
  ${fuzz_dir}/fz_libfuzzer_main.cpp)
add_library(meadow_fuzz_targets STATIC ${fuzz_sources})
target_include_directories(meadow_fuzz_targets PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(meadow_fuzz_targets PUBLIC meadow_test_support)

set(MEADOW_FUZZ_CORPUS ${CMAKE_BINARY_DIR}/fuzz_corpus)
add_executable(meadow_fuzz_corpus ${fuzz_dir}/fz_corpus_main.cpp)
target_link_libraries(meadow_fuzz_corpus PRIVATE meadow_test_support
  "$<LINK_GROUP:RESCAN,${MEADOW_ENGINE_LIBS}>")
add_custom_command(OUTPUT ${MEADOW_FUZZ_CORPUS}/written
  COMMAND meadow_fuzz_corpus ${MEADOW_FUZZ_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${MEADOW_FUZZ_CORPUS}/written
  DEPENDS meadow_fuzz_corpus
  COMMENT "Writing the fuzz corpus")
add_custom_target(meadow_fuzz_corpus_written ALL DEPENDS ${MEADOW_FUZZ_CORPUS}/written)

meadow_test_program(test_fuzz ${fuzz_dir}/fz_replay_test.cpp ${MEADOW_ENGINE_LIBS})
target_link_libraries(test_fuzz PRIVATE meadow_fuzz_targets)
target_compile_definitions(test_fuzz PRIVATE MEADOW_FUZZ_CORPUS_DIR="${MEADOW_FUZZ_CORPUS}")
add_dependencies(test_fuzz meadow_fuzz_corpus_written)
meadow_register_tests(test_fuzz)

if(MEADOW_FUZZ)
  foreach(name IN LISTS MEADOW_FUZZ_TARGETS)
    add_executable(fuzz_${name} ${fuzz_dir}/fz_libfuzzer_main.cpp)
    target_compile_definitions(fuzz_${name} PRIVATE MEADOW_FUZZ_TARGET="${name}")
    target_link_libraries(fuzz_${name} PRIVATE meadow_fuzz_targets meadow_test_support
      "$<LINK_GROUP:RESCAN,${MEADOW_ENGINE_LIBS}>")
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
