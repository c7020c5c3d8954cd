// SPDX-License-Identifier: GPL-3.0-or-later
// Opens message boxes one after the other as the program does, each drawn
// once and closed, and prints the resident memory after the tenth and after
// the last. `--application-palette` draws them with Fusion under an
// application palette instead of the program's style, for comparison.
#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "controls/bevel.h"
#include "controls/grey_style.h"
#include "qt_user_interface.h"

namespace {

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  const bool applicationPalette = argc > 1 && std::strcmp(argv[1], "--application-palette") == 0;
  if (applicationPalette) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette grey(tolvane::colours::Face);
    grey.setColor(QPalette::Window, tolvane::colours::Face);
    grey.setColor(QPalette::Button, tolvane::colours::Face);
    QApplication::setPalette(grey);
  } else {
    QApplication::setStyle(new tolvane::GreyStyle);
  }
  constexpr int kBoxes = 1000;
  tolvane::QtUserInterface ui;
  long afterTenth = 0;
  for (int box = 1; box <= kBoxes; ++box) {
    // Drawn as the screen would draw it, then answered.
    QTimer::singleShot(0, [] {
      if (QWidget* shown = QApplication::activeModalWidget()) {
        shown->grab();
        shown->close();
      }
    });
    ui.MessageBox(QStringLiteral("Do you want to kill Notepad ?"),
                  tolvane::mb::YesNo | tolvane::mb::IconStop, QStringLiteral("Kill Notepad"));
    if (box == 10) afterTenth = ResidentKilobytes();
  }
  const long afterLast = ResidentKilobytes();
  std::printf(
      "%s: resident after box 10: %ld KB, after box %d: %ld KB, growth %ld KB (goal: < 1024)\n",
      applicationPalette ? "Fusion with an application palette" : "Tolvane's style", afterTenth,
      kBoxes, afterLast, afterLast - afterTenth);
  return 0;
}
