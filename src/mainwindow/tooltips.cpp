// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/tooltips.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "controls/form_placement.h"
#include "controls/ss_controls.h"
#include "controls/twips.h"

namespace tolvane {

namespace {

constexpr int kDefaultDelay = 1000;
constexpr int kDefaultPoll = 50;

int PeriodOrDefault(int period, int fallback) {
  return period >= 20 && period <= 5000 ? period : fallback;
}

bool HasNoWindowOfItsOwn(const QWidget& widget) { return qobject_cast<const QLabel*>(&widget); }

// What the window under a point can be: no label, no disabled control.
bool CanBeUnderThePointer(const QWidget& widget) {
  return widget.isEnabled() && !HasNoWindowOfItsOwn(widget);
}

bool OverOurWindows(ScreenPoint pointer) {
  const QList<QWidget*> windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(), [pointer](const QWidget* window) {
    return window->isVisible() && window->frameGeometry().contains(pointer.x, pointer.y);
  });
}

bool IsNamedControl(const QWidget& widget) {
  const QString name = widget.objectName();
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Hides the tip window when a mouse event of one kind lands on the watched
// widget itself rather than on one of its children.
class HideTipOn final : public QObject {
 public:
  HideTipOn(QEvent::Type type, Tooltips& tooltips)
      : QObject(&tooltips), type_(type), tooltips_(tooltips) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != type_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (widget && !widget->childAt(mouse->position().toPoint())) tooltips_.HideTipWindow();
    return false;
  }

 private:
  QEvent::Type type_;
  Tooltips& tooltips_;
};

// Runs `action` when the pointer enters any widget of the program.
class OnPointerEntering final : public QObject {
 public:
  OnPointerEntering(QObject& parent, std::function<void()> action)
      : QObject(&parent), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Enter) action_();
    return false;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// A tooltip window is override-redirect: above the managed windows when it
// is raised, and never framed, listed or given the focus. It declares itself
// kept on top as well.
frmTip::frmTip(const Twips& twips)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowStaysOnTopHint),
      lblTip(this) {
  setObjectName(QStringLiteral("frmTip"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette yellow = palette();
  yellow.setColor(QPalette::Window, kTipColour);
  yellow.setColor(QPalette::WindowText, colours::Text);
  setPalette(yellow);
  setAutoFillBackground(true);
  tmrTip.setObjectName(QStringLiteral("tmrTip"));
  lblTip.setObjectName(QStringLiteral("lblTip"));
  lblTip.setFont(SmallFont(twips));
  lblTip.setTextFormat(Qt::PlainText);
  lblTip.setText(QStringLiteral("(tooltip)"));
  lblTip.move(2, 1);
  lblTip.adjustSize();
}

void frmTip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(colours::Text);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmTip::mousePressEvent(QMouseEvent* event) {
  hide();
  event->accept();
}

Tooltips::Tooltips(WindowServices& windows, SystemQueries& system, const AppSettings& settings,
                   QWidget& mainWindow)
    : windows_(windows),
      system_(system),
      settings_(settings),
      mainWindow_(mainWindow),
      hideOnMove_(new HideTipOn(QEvent::MouseMove, *this)),
      hideOnPress_(new HideTipOn(QEvent::MouseButtonPress, *this)),
      resumeOnEnter_(new OnPointerEntering(*this, [this] {
        EndPause();
        if (tip_) tip_->tmrTip.start();
      })) {
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { ActiveForm(); });
}

Tooltips::~Tooltips() = default;

void Tooltips::Load() {
  if (tip_) return;
  screen_ = system_.GetScreenMetrics();
  tip_ = std::make_unique<frmTip>(Twips(screen_));
  connect(&tip_->tmrTip, &QTimer::timeout, this, &Tooltips::TipTick);
  if (AllowsTopmostWindows(system_.GetVersion())) SetStayOnTop(windows_, TipWindow(), true);
}

HWND Tooltips::TipWindow() const { return static_cast<HWND>(tip_->winId()); }

void Tooltips::PrepareTip() {
  Load();
  tip_->setWindowTitle(QString());
  tip_->tmrTip.stop();
}

void Tooltips::StartTipTimer(int delay, int poll) {
  if (!settings_.ToolTips) return;
  TipDelay = static_cast<std::int16_t>(PeriodOrDefault(delay, kDefaultDelay));
  TipPoll = static_cast<std::int16_t>(PeriodOrDefault(poll, kDefaultPoll));
  Load();
  EndPause();
  tip_->tmrTip.stop();
  tip_->tmrTip.setInterval(TipDelay);
  tip_->tmrTip.start();
}

void Tooltips::HideTip() {
  if (!tip_) return;
  EndPause();
  tip_->tmrTip.stop();
  tip_->hide();
}

void Tooltips::HideTipWindow() {
  if (tip_) tip_->hide();
}

void Tooltips::UnloadTip() {
  if (!tip_) return;
  EndPause();
  tip_->tmrTip.stop();
  tip_->hide();
  tip_.reset();
  preparedText_.clear();
}

void Tooltips::HideTipOnMouseMove(QWidget& widget) {
  widget.setMouseTracking(true);
  widget.installEventFilter(hideOnMove_);
}

void Tooltips::HideTipOnMousePress(QWidget& widget) { widget.installEventFilter(hideOnPress_); }

QWidget& Tooltips::ActiveForm() {
  QWidget* active = QApplication::activeWindow();
  if (active && (!tip_ || active != tip_.get())) lastActiveForm_ = active;
  // A form that has been hidden since is nobody's active form.
  return lastActiveForm_ && lastActiveForm_->isVisible() ? *lastActiveForm_ : mainWindow_;
}

QWidget* Tooltips::ControlAt(QWidget& form, HWND window, ScreenPoint pointer) {
  if (!form.isVisible() || static_cast<HWND>(form.internalWinId()) != window) return nullptr;
  QWidget* widget = form.childAt(form.mapFromGlobal(QPoint(pointer.x, pointer.y)));
  while (widget && widget != &form && (!CanBeUnderThePointer(*widget) || !IsNamedControl(*widget)))
    widget = widget->parentWidget();
  return widget == &form ? nullptr : widget;
}

void Tooltips::EndPause() {
  if (!paused_) return;
  qApp->removeEventFilter(resumeOnEnter_);
  paused_ = false;
}

void Tooltips::SetPeriod(int milliseconds) {
  // Setting a timer's period restarts it: only when it changes.
  if (tip_->tmrTip.interval() != milliseconds) tip_->tmrTip.setInterval(milliseconds);
}

void Tooltips::TipTick() {
  if (!tip_) return;
  const ScreenPoint pointer = windows_.GetCursorPos();
  if (!OverOurWindows(pointer)) {
    // Whatever window is there, it holds none of our controls, so the tip goes.
    // Every look until the pointer comes back over one of our windows would
    // find the same: the timer rests until then, so that a strip left alone
    // does not wake every second.
    HideTipWindow();
    SetPeriod(TipDelay);
    tip_->tmrTip.stop();
    if (!paused_) qApp->installEventFilter(resumeOnEnter_);
    paused_ = true;
    return;
  }
  // 0 is the bare desktop.
  const HWND under = windows_.WindowFromPoint(pointer);
  QWidget* control = ControlAt(ActiveForm(), under, pointer);
  if (control && ShowTipFor(*control, pointer)) {
    SetPeriod(TipPoll);
    return;
  }
  HideTipWindow();
  if (under != TipWindow()) SetPeriod(TipDelay);
}

void Tooltips::PrepareLabel(const QString& text) {
  QLabel& label = tip_->lblTip;
  label.setWordWrap(false);
  label.setText(text);
  label.adjustSize();
  const Twips twips(screen_);
  const int oneLine = twips.ToTwipsX(label.width());
  int wrapWidth = 0;
  if (oneLine > kTipMaxWidth)
    wrapWidth = kTipMaxWidth;
  else if (oneLine > kTipMaxWidth / 2)
    wrapWidth = kTipMaxWidth / 2;
  if (wrapWidth > 0) {
    label.setWordWrap(true);
    const int width = twips.ToPixelsX(wrapWidth);
    label.resize(width, label.heightForWidth(width));
  }
  preparedText_ = text;
}

bool Tooltips::ShowTipFor(QWidget& control, ScreenPoint pointer) {
  Load();
  const QString text = control.property("tag").toString();
  if (text.isEmpty()) {
    HideTipWindow();
    return false;
  }
  // The label is laid out again only for a new text, and the window changes
  // only where it must: hiding and showing it again on every poll would flicker.
  if (text != preparedText_) PrepareLabel(text);
  const QLabel& label = tip_->lblTip;
  const Twips twips(screen_);
  const int px = screen_.twipsPerPixelX;
  const int py = screen_.twipsPerPixelY;
  int left = (pointer.x - 2) * px;
  const int width = twips.ToTwipsX(label.width()) + 6 * px;
  const int height = twips.ToTwipsY(label.height()) + 4 * py;
  const QRect strip = mainWindow_.geometry();
  int top = twips.ToTwipsY(strip.top()) - height;
  if (left + width > twips.ToTwipsX(screen_.widthPixels)) left = left - width - 2 * px;
  if (top + height > twips.ToTwipsY(screen_.heightPixels) - twips.ToTwipsY(strip.height()))
    top = top - height - 18 * py;

  frmTip& tip = *tip_;
  const QRect geometry = twips.ToPixels(left, top, width, height);
  const bool moved = tip.geometry() != geometry;
  if (moved) tip.setGeometry(geometry);
  // No window manager keeps a tooltip window on top: it is raised each time
  // it shows or moves.
  if (!tip.isVisible()) {
    tip.show();
    tip.raise();
  } else if (moved) {
    tip.raise();
  }
  return true;
}

}  // namespace tolvane
