# SPDX-License-Identifier: GPL-3.0-or-later
# The initialisation-file engine and the tolvane-profile tool.

add_executable(profile_engine_test profile_engine_test.cpp)
target_link_libraries(profile_engine_test PRIVATE tolvane_profile_engine GTest::gtest_main)
target_compile_definitions(profile_engine_test PRIVATE
  TOLVANE_PROFILE_TOOL="$<TARGET_FILE:tolvane-profile>")
add_dependencies(profile_engine_test tolvane-profile)
gtest_discover_tests(profile_engine_test DISCOVERY_MODE PRE_TEST)

add_executable(settings_file_test settings_file_test.cpp)
target_link_libraries(settings_file_test PRIVATE tolvane_settings tolvane_platform_sim
  tolvane_qt_test_main)
gtest_discover_tests(settings_file_test DISCOVERY_MODE PRE_TEST)
