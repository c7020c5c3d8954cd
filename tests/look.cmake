# SPDX-License-Identifier: GPL-3.0-or-later
# The look of the strip at the resolutions of common screens, each on an X
# server of its own, and of a dialog of the whole program under the window
# manager (scripts/test runs these inside scripts/with-desktop).
add_executable(look_desktop_test ${CMAKE_CURRENT_LIST_DIR}/look_desktop_test.cpp)
target_link_libraries(look_desktop_test PRIVATE tolvane_mainwindow tolvane_platform_real
  tolvane_desktop_tools GTest::gtest Qt6::Widgets)
target_compile_definitions(look_desktop_test PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>"
  TOLVANE_TEST_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
add_dependencies(look_desktop_test tolvane)
# Qt's xcb platform reads the keymap through libxkbcommon-x11, whose bounded
# strndup() of an unterminated name strict_string_checks takes for an overflow.
gtest_discover_tests(look_desktop_test DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS desktop RUN_SERIAL TRUE SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
