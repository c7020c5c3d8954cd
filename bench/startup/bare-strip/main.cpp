// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for any Qt Widgets strip: a frameless full-width window at the
// bottom of the screen with a clock ticking every second and twenty tool
// buttons, and nothing else.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace tolvane {
namespace {

constexpr int kStripHeight = 28;
constexpr int kButtonCount = 20;

void ShowTime(QLabel& clock) {
  clock.setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
  using namespace tolvane;
  QApplication app(argc, argv);

  QWidget strip(nullptr, Qt::FramelessWindowHint);
  strip.setWindowTitle(QStringLiteral("bare-strip"));
  auto* layout = new QHBoxLayout(&strip);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);
  for (int number = 1; number <= kButtonCount; ++number) {
    auto* button = new QToolButton(&strip);
    button->setText(QString::number(number));
    layout->addWidget(button);
  }
  layout->addStretch();
  auto* clock = new QLabel(&strip);
  layout->addWidget(clock);

  ShowTime(*clock);
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, clock, [clock] { ShowTime(*clock); });
  ticker.start(1000);

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  strip.setGeometry(screen.left(), screen.bottom() + 1 - kStripHeight, screen.width(),
                    kStripHeight);
  strip.show();
  return app.exec();
}
