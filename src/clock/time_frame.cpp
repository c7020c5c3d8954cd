// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/time_frame.h"

#include "controls/form_placement.h"
#include "controls/twips.h"

namespace tolvane {

namespace {
// Builds a modal dialog that writes each choice straight into flags and a timer owned by its
// caller. The constructor places and connects the controls, LoadState then sets them from the
// present state, and OpenTimeFrame does both before running the dialog. The flags, timer and host
// are held by reference, so they must outlive it. Sizes and positions are in twips, which the
// host's Twips turns into pixels.
constexpr int kWidth = 2265;
constexpr int kHeight = 2565;
}  // namespace

TimeFrame::TimeFrame(Flag& leftAlign, Flag& captionTimerEnable, QTimer& captionTimer,
                     StripHost& host)
    : QDialog(&host.MainForm(), kDialogWindow),
      Frame3D1(QStringLiteral("Clock Position")),
      rbtnLeft(QStringLiteral("On the Left")),
      rbtnRight(QStringLiteral("On the Right")),
      EnableCaptionTimer(QStringLiteral("Enabled")),
      btnOk(QStringLiteral("OK")),
      leftAlign_(leftAlign),
      captionTimerEnable_(captionTimerEnable),
      captionTimer_(captionTimer),
      host_(host) {
  const Twips& twips = host.twips();
  setObjectName(QStringLiteral("TimeFrame"));
  setWindowTitle(QStringLiteral("Caption Time"));
  setFont(SmallFont(twips));
  setFixedSize(twips.ToPixelsX(kWidth), twips.ToPixelsY(kHeight));

  // The controls are members that also get a Qt parent. Being destroyed in reverse order of
  // declaration, each child leaves its parent before the parent could try to delete it.
  Panel3D1.setParent(this);
  Panel3D1.setObjectName(QStringLiteral("Panel3D1"));
  twips.Place(Panel3D1, 0, 0, kWidth, kHeight);
  Frame3D1.setParent(&Panel3D1);
  Frame3D1.setObjectName(QStringLiteral("Frame3D1"));
  twips.Place(Frame3D1, 90, 90, 2085, 1485);

  struct Row {
    QAbstractButton& control;
    const char* name;
    const char* tip;
    int top;
  };
  // The tops lie 360 apart and each control is 300 high, which leaves a gap of 60.
  const Row rows[] = {
      {rbtnLeft, "rbtnLeft", "Place the time to the left of the Caption", 330},
      {rbtnRight, "rbtnRight", "Place the time to the right of the Caption", 690},
      {EnableCaptionTimer, "EnableCaptionTimer", "Enable/Disable Caption Time", 1050},
  };
  for (const Row& row : rows) {
    row.control.setParent(&Frame3D1);
    row.control.setObjectName(QString::fromLatin1(row.name));
    row.control.setProperty("tag", QString::fromLatin1(row.tip));
    twips.Place(row.control, 180, row.top, 1800, 300);
  }
  btnOk.setParent(&Panel3D1);
  btnOk.setObjectName(QStringLiteral("btnOk"));
  btnOk.setProperty("tag", QStringLiteral("Keep settings and return to Tolvane"));
  // Centred across the panel: (2265 - 855) / 2 = 705.
  twips.Place(btnOk, (kWidth - 855) / 2, 1770, 855, 375);

  // User actions only: the opening rule sets the controls without them.
  connect(&rbtnLeft, &QAbstractButton::clicked, this, [this] { leftAlign_ = kTrue; });
  connect(&rbtnRight, &QAbstractButton::clicked, this, [this] { leftAlign_ = kFalse; });
  connect(&EnableCaptionTimer, &QAbstractButton::clicked, this, [this](bool checked) {
    SetOptionsEnabled(checked);
    if (checked) {
      // Starting a running QTimer begins its interval anew, so an active one is left alone.
      if (!captionTimer_.isActive()) captionTimer_.start();
      captionTimerEnable_ = kTrue;
    } else {
      captionTimer_.stop();
      captionTimerEnable_ = kFalse;
      host_.RestoreCaption();
    }
  });
  // Enter presses OK; Escape closes the dialog as its close button does,
  // which keeps the choices: each took effect when it was made.
  btnOk.setDefault(true);
  connect(&btnOk, &QAbstractButton::clicked, this, [this] {
    // LoadState has checked one of the two buttons, so this holds a definite side even when
    // neither was clicked.
    leftAlign_ = ToFlag(rbtnLeft.isChecked());
    accept();
  });
}

// Covers the side buttons alone; the check box must stay usable to switch the clock on again.
void TimeFrame::SetOptionsEnabled(bool enabled) {
  rbtnLeft.setEnabled(enabled);
  rbtnRight.setEnabled(enabled);
}

// setChecked does not emit clicked, so loading neither writes the flags nor touches the timer.
void TimeFrame::LoadState() {
  (leftAlign_ ? rbtnLeft : rbtnRight).setChecked(true);
  const bool running = captionTimer_.isActive();
  EnableCaptionTimer.setChecked(running);
  SetOptionsEnabled(running);
}

void OpenTimeFrame(StripHost& host, Flag& leftAlign, Flag& captionTimerEnable,
                   QTimer& captionTimer) {
  TimeFrame dialog(leftAlign, captionTimerEnable, captionTimer, host);
  dialog.LoadState();
  CentreForm(dialog, host.systemQueries().GetScreenMetrics());
  // The outcome is not looked at, since the handlers have already stored the choices.
  host.RunModal(dialog);
}

}  // namespace tolvane
