// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/real_platform.h"
#include "controls/grey_style.h"
#include "mainwindow/sys_form.h"

int main(int argc, char* argv[]) {
  if (!tolvane::CanOpenDisplay()) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "tolvane: cannot open the X display (%s)\n",
                 display && *display ? display : "DISPLAY is not set");
    return 1;
  }
  // Geometry is kept in twips and scaled by the platform, so Qt must not scale again.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setQuitOnLastWindowClosed(false);
  // Our own grey look, not the desktop theme's.
  QApplication::setStyle(new tolvane::GreyStyle);

  tolvane::Platform platform = tolvane::MakeRealPlatform();
  tolvane::SysForm strip(platform);
  if (!strip.StartUp()) return 0;
  return QApplication::exec();
}
