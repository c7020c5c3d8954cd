# SPDX-License-Identifier: GPL-3.0-or-later
# A libFuzzer run of bounded length over the initialisation-file engine.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (CC=clang CXX=clang++)")
endif()
set(TOLVANE_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs under ctest")

# Compiles its own copy of the engine: the fuzzer steers by the engine's
# coverage, which the shared library is not built with.
add_executable(profile_engine_fuzz
  profile_engine_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/profile_engine.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/profile_file.cpp
)
target_include_directories(profile_engine_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(profile_engine_fuzz PRIVATE
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(profile_engine_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)

# The fuzzer adds what it finds to its corpus: it works on a copy in the
# build tree, refreshed from the seeds before every run.
set(profile_corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/profile)
add_test(NAME profile_engine_fuzz_corpus
  COMMAND ${CMAKE_COMMAND} -E copy_directory
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz-corpus/profile ${profile_corpus})
set_tests_properties(profile_engine_fuzz_corpus PROPERTIES FIXTURES_SETUP profile_corpus LABELS fuzz)
add_test(NAME profile_engine_fuzz
  COMMAND profile_engine_fuzz -max_total_time=${TOLVANE_FUZZ_SECONDS} -max_len=4096
    ${profile_corpus})
set_tests_properties(profile_engine_fuzz PROPERTIES FIXTURES_REQUIRED profile_corpus LABELS fuzz)
# Every input is written to disk and fsynced: in memory that costs far less.
if(IS_DIRECTORY /dev/shm)
  set_tests_properties(profile_engine_fuzz PROPERTIES ENVIRONMENT TMPDIR=/dev/shm)
endif()
