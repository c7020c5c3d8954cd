# SPDX-License-Identifier: GPL-3.0-or-later
# The toolbar pictures embedded by resources/.
add_executable(image_strip_test ${CMAKE_CURRENT_LIST_DIR}/image_strip_test.cpp)
target_link_libraries(image_strip_test PRIVATE tolvane_resources Qt6::Gui GTest::gtest_main)
gtest_discover_tests(image_strip_test DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
