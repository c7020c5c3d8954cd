// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/when_shown.h"

#include <QEvent>
#include <QTimer>
#include <utility>

namespace tolvane {

namespace {

// Lives as a child of the window it watches, until it has run.
class ShownWatch final : public QObject {
 public:
  ShownWatch(QWindow& window, std::chrono::milliseconds bound, std::function<void()> action)
      : QObject(&window), action_(std::move(action)) {
    // The filter goes on the window itself, and the watch is also the window's child, so if the
    // window is destroyed first the watch goes with it and the action never runs.
    window.installEventFilter(this);
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, [this] { Run(); });
    bound_.start(bound);
    // A window that is already exposed may send no further Expose event, so its state is checked
    // here as well.
    if (window.isExposed()) RunSoon();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) RunSoon();
    return false;
  }

 private:
  // After the exposure has been painted.
  void RunSoon() {
    QMetaObject::invokeMethod(
        this, [this] { Run(); }, Qt::QueuedConnection);
  }

  void Run() {
    // Several queued calls can arrive here, since each exposure queues one; the first empties
    // action_ and later ones stop at this test.
    if (!action_) return;
    bound_.stop();
    parent()->removeEventFilter(this);
    // action_ is emptied before the call, so an action that runs its own event loop cannot start
    // itself again.
    std::exchange(action_, nullptr)();
    deleteLater();
  }

  QTimer bound_;
  std::function<void()> action_;
};

}  // namespace

void RunWhenShown(QWindow& window, std::chrono::milliseconds bound, std::function<void()> action) {
  new ShownWatch(window, bound, std::move(action));
}

}  // namespace tolvane
