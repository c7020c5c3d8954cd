# SPDX-License-Identifier: GPL-3.0-or-later
# The X11 and Linux adapters against a real X server and window manager;
# scripts/test runs these inside scripts/with-desktop. Without a display the
# desktop cases skip.
add_executable(x11_adapter_test ${CMAKE_CURRENT_LIST_DIR}/x11_adapter_test.cpp)
target_link_libraries(x11_adapter_test PRIVATE tolvane_platform_real tolvane_desktop_tools
  GTest::gtest Qt6::Widgets)
gtest_discover_tests(x11_adapter_test DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS desktop RUN_SERIAL TRUE SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
