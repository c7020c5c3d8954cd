// SPDX-License-Identifier: GPL-3.0-or-later
#include "systools/window_info.h"

#include <QCloseEvent>
#include <QTextBoundaryFinder>

#include "controls/form_placement.h"
#include "controls/twips.h"

namespace tolvane {

namespace {

// Twips.
constexpr int kMargin = 90;
constexpr int kLabelWidth = 1950;
constexpr int kValueLeft = kMargin + kLabelWidth + 60;
constexpr int kValueWidth = 5400;
constexpr int kRowHeight = 285;
constexpr int kRowPitch = 330;
// The values start at 90 + 1950 + 60 = 2100, so the window is 2100 + 5400 + 90 = 7590 wide.
constexpr int kWidth = kValueLeft + kValueWidth + kMargin;
// Below the nine rows: 90 + 9 * 330 + 45 = 3105, which makes the window 3105 + 375 + 90 = 3570
// high.
constexpr int kControlsTop = kMargin + 9 * kRowPitch + 45;
constexpr int kCheckWidth = 1950;
constexpr int kCloseWidth = 1095;
constexpr int kCloseHeight = 375;
constexpr int kHeight = kControlsTop + kCloseHeight + kMargin;

constexpr int kPollMilliseconds = 10;

struct Row {
  const char* label;
  const char* tag;
};
// Three groups of three, for the window, its parent and its primogenitor, each in the order
// caption, handle, class. ShowWindow and the poll address the rows by these offsets, so the order
// cannot change here alone.
constexpr Row kRows[9] = {
    {"Caption:", "Caption of Window under the mousepointer"},
    {"Window handle:", "Handle of the Window under the mousepointer"},
    {"Classname:", "Classname of the Window under the mousepointer"},
    {"Parent caption:", "Caption of the Parent of the Window under the mousepointer"},
    {"Parent handle:", "Handle of Parent of Window under mousepointer"},
    {"Parent class:", "Class of Parent of Window under mousepointer"},
    {"Primogenitor caption:",
     "Caption of Top Level Window (Primogenitor) of Window under mousepointer"},
    {"Primogenitor handle:", "Handle of Primogenitor of Window under mousepointer"},
    {"Primogenitor class:", "Class of Primogenitor of Window under mousepointer"},
};

// The first `count` characters as the reader sees them: a letter with its
// accents, a pair of surrogates, an emoji sequence each count once.
QString FirstCharacters(const QString& text, int count) {
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int i = 0; i < count; ++i) {
    const qsizetype next = characters.toNextBoundary();
    // There is no boundary left, so the text has fewer than count characters and comes back whole:
    // "ab" with count 3 passes 1 and 2, then gets -1.
    if (next < 0) return text;
    end = next;
  }
  return text.left(end);
}

QString WithoutTrailingBlanks(QString text) {
  // Strips only the plain blank; tabs and other white space stay.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
  text.truncate(end);
  return text;
}

// A panel's caption draws "&" as the mark of an accelerator: a value shows it as it is.
QString Literally(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace

QString CaptionOf(WindowServices& windows, HWND window) {
  if (window == 0) return {};
  // The whole title, then the buffer's share of it counted in characters:
  // the services count in UTF-16 units, which would leave fewer.
  QString title;
  // One more than the length, to leave room for the terminating zero.
  windows.GetWindowText(window, title, windows.GetWindowTextLength(window) + 1);
  // Cuts first and strips afterwards: the cut after 71 characters may leave a blank at the end
  // that stood inside the title.
  return WithoutTrailingBlanks(FirstCharacters(title, kWindowTextBuffer - 1));
}

QString ClassOf(WindowServices& windows, HWND window) {
  if (window == 0) return {};
  QString className;
  windows.GetClassName(window, className, kWindowTextBuffer);
  return className;
}

// Handle 0 shows as "0", while its caption and class are empty.
QString HandleText(HWND window) { return QString::number(window); }

ID::ID(StripHost& host)
    : QDialog(&host.MainForm(), kDialogWindow),
      ToggleStatus(QStringLiteral("&Freeze Data")),
      Check1(QStringLiteral("&Stay on Top")),
      Close(QStringLiteral("&Close")),
      host_(host),
      windows_(host.windows()) {
  const Twips& twips = host.twips();
  setObjectName(QStringLiteral("ID"));
  setWindowTitle(QStringLiteral("Window Info"));
  setFont(SmallFont(twips));
  setFixedSize(twips.ToPixelsX(kWidth), twips.ToPixelsY(kHeight));

  WinfoBackpanel.setParent(this);
  WinfoBackpanel.setObjectName(QStringLiteral("WinfoBackpanel"));
  twips.Place(WinfoBackpanel, 0, 0, kWidth, kHeight);
  host.HideTipOnMouseMove(WinfoBackpanel);

  for (std::size_t row = 0; row < Lb.size(); ++row) {
    const int top = kMargin + static_cast<int>(row) * kRowPitch;
    SSPanel& label = Lb[row];
    label.setParent(&WinfoBackpanel);
    label.setObjectName(QStringLiteral("Lb(%1)").arg(row));
    label.SetBevelOuter(Bevel::None);
    label.SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label.SetCaption(QString::fromLatin1(kRows[row].label));
    twips.Place(label, kMargin, top, kLabelWidth, kRowHeight);

    SSPanel& value = Dat[row];
    value.setParent(&WinfoBackpanel);
    value.setObjectName(QStringLiteral("Dat(%1)").arg(row));
    value.setProperty("tag", QString::fromLatin1(kRows[row].tag));
    value.SetBevelOuter(Bevel::Inset);
    value.SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    twips.Place(value, kValueLeft, top, kValueWidth, kRowHeight);
  }

  ToggleStatus.setParent(&WinfoBackpanel);
  ToggleStatus.setObjectName(QStringLiteral("ToggleStatus"));
  ToggleStatus.setProperty("tag", QStringLiteral("Freeze/Unfreeze Display"));
  // setChecked does not emit clicked, so the handler below never sees this; the box and Frozen =
  // false must agree from the start.
  ToggleStatus.setChecked(true);
  twips.Place(ToggleStatus, kMargin, kControlsTop, kCheckWidth, kCloseHeight);

  Check1.setParent(&WinfoBackpanel);
  Check1.setObjectName(QStringLiteral("Check1"));
  Check1.setProperty("tag", QStringLiteral("Make Window Info float/sink beneath other Windows."));
  Check1.setChecked(true);
  twips.Place(Check1, kMargin + kCheckWidth + 90, kControlsTop, kCheckWidth, kCloseHeight);

  Close.setParent(&WinfoBackpanel);
  Close.setObjectName(QStringLiteral("Close"));
  Close.setProperty("tag", QStringLiteral("Close Window Info"));
  twips.Place(Close, kWidth - kMargin - kCloseWidth, kControlsTop, kCloseWidth, kCloseHeight);

  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setInterval(kPollMilliseconds);
  connect(&Timer1, &QTimer::timeout, this, &ID::PollWindowUnderPointer);

  // Checked means that the data is live. The text names what the next click will do, and
  // UpdateTimer stops or restarts the polling at once.
  connect(&ToggleStatus, &QAbstractButton::clicked, this, [this](bool checked) {
    ToggleStatus.setText(checked ? QStringLiteral("Freeze Data") : QStringLiteral("Unfreeze Data"));
    Frozen = !checked;
    UpdateTimer();
  });
  // Flips the flag instead of reading the box. Both start true and each click toggles both, so
  // they stay in step.
  connect(&Check1, &QAbstractButton::clicked, this, [this] {
    OnTopWanted = !OnTopWanted;
    SetStayOnTop(windows_, ownHandle_, OnTopWanted);
  });
  // Hiding leads to hideEvent, which stops the timer.
  connect(&Close, &QAbstractButton::clicked, this, &QWidget::hide);
}

// Keeps the plain text for Value and for the poll's copying, and gives the panel a version with
// "&" doubled: "A & B" is stored as it is and handed over as "A && B".
void ID::SetValue(int row, const QString& text) {
  values_.at(static_cast<std::size_t>(row)) = text;
  Dat.at(static_cast<std::size_t>(row)).SetCaption(Literally(text));
}

// Fills three rows from firstRow, which is 0, 3 or 6. For handle 0 they read "", "0" and "".
void ID::ShowWindow(int firstRow, HWND window) {
  SetValue(firstRow + 1, HandleText(window));
  SetValue(firstRow + 2, ClassOf(windows_, window));
  SetValue(firstRow, CaptionOf(windows_, window));
}

void ID::PollWindowUnderPointer() {
  // The timer does not run while frozen, but this method is public, so a direct call must leave
  // the lines alone too.
  if (Frozen) return;
  const HWND window = windows_.WindowFromPoint(windows_.GetCursorPos());
  ShowWindow(0, window);
  const HWND parent = windows_.GetParent(window);
  ShowWindow(3, parent);
  // The window under the pointer is never its own primogenitor: 0 without a parent.
  HWND primogenitor = parent;
  // Climbs until a window has no parent. For a button in a group box in a dialog, parent is the
  // group box and primogenitor ends as the dialog.
  for (HWND up = parent; up != 0; up = windows_.GetParent(up)) primogenitor = up;
  // Also true without a parent: both handles are 0, and the empty lines of the parent are copied
  // to rows 6 to 8.
  if (primogenitor == parent) {
    // Inside a top-level window the parent is the primogenitor: its lines are read already.
    for (int row = 3; row < 6; ++row) SetValue(row + 3, values_.at(static_cast<std::size_t>(row)));
  } else {
    ShowWindow(6, primogenitor);
  }
}

// Has to be called after each change to what it tests, as showEvent, hideEvent and the freeze
// handler do.
void ID::UpdateTimer() {
  const bool seen = isVisible() && !isMinimized() && !Frozen;
  if (!seen) {
    Timer1.stop();
  } else if (!Timer1.isActive()) {
    // Started only when idle, because start() on a running QTimer begins its interval anew.
    Timer1.start();
  }
}

void ID::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Before the window is mapped, so that the window manager takes it on top.
  ownHandle_ = static_cast<HWND>(winId());
  // Applied at every showing, so the choice made in Check1 lasts through hiding. Until the first
  // showing ownHandle_ is 0.
  SetStayOnTop(windows_, ownHandle_, OnTopWanted);
  UpdateTimer();
}

// Minimising the window hides it too (a spontaneous hide), and restoring shows it.
void ID::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  UpdateTimer();
}

// Refusing the close keeps the object and its state; hideEvent then stops the polling.
void ID::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

void ShowWindowInfo(StripHost& host, std::unique_ptr<ID>& form) {
  if (!form) {
    form = std::make_unique<ID>(host);
    // Only a new window is centred; later calls leave it where it was moved to.
    CentreForm(*form, host.systemQueries().GetScreenMetrics());
  }
  // A window shown already may lie under others: it comes to the front.
  if (form->isVisible()) {
    form->raise();
    form->activateWindow();
  }
  form->show();
}

}  // namespace tolvane
