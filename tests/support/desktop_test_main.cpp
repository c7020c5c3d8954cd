// SPDX-License-Identifier: GPL-3.0-or-later
// main() for tests of forms on the real X desktop: Qt's xcb platform when
// there is a display, else a core application whose cases skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "desktop_tools.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Geometry is in twips scaled by the platform, as in the program.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  std::unique_ptr<QCoreApplication> application;
  if (tolvane::desktop::HasDisplay()) {
    application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
