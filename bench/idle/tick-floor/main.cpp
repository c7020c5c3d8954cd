// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of waking ten times a second: a Qt Widgets strip whose only work
// is a 100 ms timer that does nothing, as Tolvane's free-resource timer would
// cost if its tick were free.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget strip(nullptr, Qt::Window | Qt::FramelessWindowHint);
  strip.setWindowTitle(QStringLiteral("tick-floor"));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  strip.setGeometry(0, screen.height() - 28, screen.width(), 28);
  strip.show();
  QTimer tick;
  tick.setInterval(100);
  QObject::connect(&tick, &QTimer::timeout, [] {});
  tick.start();
  return QApplication::exec();
}
