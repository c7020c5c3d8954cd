# SPDX-License-Identifier: GPL-3.0-or-later
# The initialisation-file engine and the tolvane-profile tool; with
# TOLVANE_FUZZ under clang also a libFuzzer run of bounded length.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(profile_engine_test profile_engine_test.cpp)
target_link_libraries(profile_engine_test PRIVATE tolvane_profile_engine GTest::gtest_main)
target_compile_definitions(profile_engine_test PRIVATE
  TOLVANE_PROFILE_TOOL="$<TARGET_FILE:tolvane-profile>")
add_dependencies(profile_engine_test tolvane-profile)
gtest_discover_tests(profile_engine_test DISCOVERY_MODE PRE_TEST)

if(TOLVANE_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TOLVANE_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs under ctest")

  # Compiles its own copy of the engine: the fuzzer steers by the engine's
  # coverage, which the shared library is not built with.
  add_executable(profile_engine_fuzz
    profile_engine_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/linux/profile_engine.cpp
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
  set_tests_properties(profile_engine_fuzz_corpus PROPERTIES FIXTURES_SETUP profile_corpus)
  add_test(NAME profile_engine_fuzz
    COMMAND profile_engine_fuzz -max_total_time=${TOLVANE_FUZZ_SECONDS} -max_len=4096
      ${profile_corpus})
  set_tests_properties(profile_engine_fuzz PROPERTIES FIXTURES_REQUIRED profile_corpus)
  # Every input is written to disk and fsynced: in memory that costs far less.
  if(IS_DIRECTORY /dev/shm)
    set_tests_properties(profile_engine_fuzz PROPERTIES ENVIRONMENT TMPDIR=/dev/shm)
  endif()
endif()
