# SPDX-License-Identifier: GPL-3.0-or-later
# The task list on the sim desktop; starting programs; and both on a real X
# desktop (scripts/test runs the desktop cases inside scripts/with-desktop).
add_executable(tasks_test ${CMAKE_CURRENT_LIST_DIR}/tasks_test.cpp)
target_link_libraries(tasks_test PRIVATE tolvane_mainwindow tolvane_platform_sim
  tolvane_platform_real tolvane_qt_test_main)
gtest_discover_tests(tasks_test DISCOVERY_MODE PRE_TEST)

add_executable(task_desktop_test ${CMAKE_CURRENT_LIST_DIR}/task_desktop_test.cpp)
target_link_libraries(task_desktop_test PRIVATE tolvane_tasks tolvane_mainwindow tolvane_platform_real
  tolvane_test_strip_host
  tolvane_desktop_tools GTest::gtest Qt6::Widgets)
# Qt's xcb platform reads the keymap through libxkbcommon-x11, whose bounded
# strndup() of an unterminated name strict_string_checks takes for an overflow.
gtest_discover_tests(task_desktop_test DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS desktop RUN_SERIAL TRUE
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
