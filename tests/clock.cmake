# SPDX-License-Identifier: GPL-3.0-or-later
# The alarms, the Time toolbar and the caption clock: on the simulated desktop,
# and the caption clock on a real one (scripts/test runs that inside
# scripts/with-desktop; without a display its cases skip).
add_executable(clock_test ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp)
target_link_libraries(clock_test PRIVATE tolvane_clock tolvane_platform_sim tolvane_test_strip_host
  tolvane_qt_test_main)
gtest_discover_tests(clock_test DISCOVERY_MODE PRE_TEST)

add_executable(clock_strip_test ${CMAKE_CURRENT_LIST_DIR}/clock_strip_test.cpp)
target_link_libraries(clock_strip_test PRIVATE tolvane_mainwindow tolvane_platform_sim
  tolvane_qt_test_main)
gtest_discover_tests(clock_strip_test DISCOVERY_MODE PRE_TEST)

add_executable(clock_desktop_test ${CMAKE_CURRENT_LIST_DIR}/clock_desktop_test.cpp)
target_link_libraries(clock_desktop_test PRIVATE tolvane_desktop_tools GTest::gtest Qt6::Core)
target_compile_definitions(clock_desktop_test PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>")
add_dependencies(clock_desktop_test tolvane)
gtest_discover_tests(clock_desktop_test DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS desktop RUN_SERIAL TRUE SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
