# SPDX-License-Identifier: GPL-3.0-or-later
# The System toolbar and the tooltip machinery: on the simulated desktop, and
# on a real X desktop (scripts/test runs those inside scripts/with-desktop).
add_executable(system_toolbar_test ${CMAKE_CURRENT_LIST_DIR}/system_toolbar_test.cpp)
target_link_libraries(system_toolbar_test PRIVATE tolvane_mainwindow tolvane_platform_sim
  tolvane_platform_real tolvane_desktop_tools tolvane_qt_test_main)
gtest_discover_tests(system_toolbar_test DISCOVERY_MODE PRE_TEST
  TEST_FILTER "-XServerFiguresOnTheDisplay.*")
# The X server's figures count every client of the display: alone on it.
gtest_discover_tests(system_toolbar_test DISCOVERY_MODE PRE_TEST
  TEST_FILTER "XServerFiguresOnTheDisplay.*"
  PROPERTIES LABELS desktop RUN_SERIAL TRUE SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

add_executable(tooltip_test ${CMAKE_CURRENT_LIST_DIR}/tooltip_test.cpp)
target_link_libraries(tooltip_test PRIVATE tolvane_mainwindow tolvane_platform_sim tolvane_qt_test_main)
gtest_discover_tests(tooltip_test DISCOVERY_MODE PRE_TEST)

add_executable(system_toolbar_desktop_test ${CMAKE_CURRENT_LIST_DIR}/system_toolbar_desktop_test.cpp)
target_link_libraries(system_toolbar_desktop_test PRIVATE tolvane_mainwindow tolvane_platform_real
  tolvane_desktop_tools GTest::gtest Qt6::Widgets)
# The screenshot of the strip with a tip shown is kept here.
target_compile_definitions(system_toolbar_desktop_test PRIVATE
  TOLVANE_TEST_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
# Qt's xcb platform reads the keymap through libxkbcommon-x11, whose bounded
# strndup() of an unterminated name strict_string_checks takes for an overflow.
gtest_discover_tests(system_toolbar_desktop_test DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS desktop RUN_SERIAL TRUE
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
