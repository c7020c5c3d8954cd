# SPDX-License-Identifier: GPL-3.0-or-later
# The whole program on a real X desktop; scripts/test runs these inside scripts/with-desktop.
add_library(tolvane_desktop_tools STATIC desktop_tools.cpp)
target_link_libraries(tolvane_desktop_tools PUBLIC Qt6::Core PkgConfig::XCB)
target_include_directories(tolvane_desktop_tools PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(desktop_test desktop_test.cpp)
target_link_libraries(desktop_test PRIVATE tolvane_desktop_tools GTest::gtest Qt6::Core)
target_compile_definitions(desktop_test PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>")
add_dependencies(desktop_test tolvane)
gtest_discover_tests(desktop_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS desktop RUN_SERIAL TRUE SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
