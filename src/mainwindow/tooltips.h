// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/system_queries.h"
#include "platform/window_services.h"
#include "settings/app_settings.h"

namespace tolvane {

class Twips;

inline const QColor kTipColour{0xFF, 0xFF, 0x80};  // pale yellow
inline constexpr int kTipMaxWidth = 4000;          // twips, the widest line before wrapping

// The tip window: a pale-yellow label in a thin frame. It is a tooltip window
// of its own, which no window manager frames, lists or focuses; a press of a
// mouse button on it hides it.
class frmTip final : public QWidget {
  Q_OBJECT
 public:
  explicit frmTip(const Twips& twips);

  QTimer tmrTip;
  QLabel lblTip;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// The tooltip machinery, one for the whole program: a control's tip is its
// "tag" property, shown while the pointer rests on the control.
//
// The timer polls the pointer. The window under it comes from the window
// services: a top-level window, since our Qt child widgets have no X windows
// of their own. When it is the active form's window, the control under the
// pointer is found with Qt (the deepest child widget there); a label, having
// no window of its own, hands the point to the widget that holds it, and
// Qt's own inner widgets (named "qt_...", or not named) to the named control
// they belong to, as a drop-down list's inner window belongs to the list. A
// disabled control is passed through the same way: the window under a point
// is never a disabled one.
// The active form is the program's window that has the focus, or that last
// had it while another program has it; the strip until then. While the
// pointer is away from all of the program's windows the timer rests, and it
// starts again when the pointer enters one of them.
class Tooltips final : public QObject {
  Q_OBJECT
 public:
  // `mainWindow` is the strip the tip sits on.
  Tooltips(WindowServices& windows, SystemQueries& system, const AppSettings& settings,
           QWidget& mainWindow);
  ~Tooltips() override;

  void PrepareTip();
  // Periods in milliseconds; a period outside 20..5000 (0, say) takes its default.
  void StartTipTimer(int delay, int poll);
  void HideTip();
  void TipTick();
  // `pointer` in screen pixels; true when a tip is now shown.
  bool ShowTipFor(QWidget& control, ScreenPoint pointer);
  void UnloadTip();

  // Hides the tip window and leaves the timer running.
  void HideTipWindow();
  // The mouse rules: moving over the widget itself, or pressing a button on
  // it, hides the tip window; not over the widget's children.
  void HideTipOnMouseMove(QWidget& widget);
  void HideTipOnMousePress(QWidget& widget);

  // The tip window, nullptr while it is not loaded.
  frmTip* Tip() const { return tip_.get(); }
  // The named control of `form` that owns the point, when `window` is the
  // form's own top-level window.
  static QWidget* ControlAt(QWidget& form, HWND window, ScreenPoint pointer);

  std::int16_t TipDelay = 1000;  // period while no tip shows
  std::int16_t TipPoll = 50;     // period while one shows

 private:
  void Load();
  void PrepareLabel(const QString& text);
  void SetPeriod(int milliseconds);
  void EndPause();
  QWidget& ActiveForm();
  HWND TipWindow() const;

  WindowServices& windows_;
  SystemQueries& system_;
  const AppSettings& settings_;
  QWidget& mainWindow_;
  std::unique_ptr<frmTip> tip_;
  ScreenMetrics screen_;
  QString preparedText_;
  QPointer<QWidget> lastActiveForm_;
  QObject* hideOnMove_;
  QObject* hideOnPress_;
  // While the pointer is away from all our windows the timer rests; this
  // starts it again when the pointer enters one.
  QObject* resumeOnEnter_;
  bool paused_ = false;
};

}  // namespace tolvane
