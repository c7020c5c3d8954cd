// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

#include "controls/ss_controls.h"
#include "controls/ss_option.h"
#include "mainwindow/strip_host.h"
#include "platform/types.h"

namespace tolvane {

// The "Caption Time" dialog: switches the caption clock on or off and picks
// its side. Every choice takes effect at once; there is no cancel.
class TimeFrame final : public QDialog {
  Q_OBJECT
 public:
  // Switching the clock off gives the decorated window its title back.
  TimeFrame(Flag& leftAlign, Flag& captionTimerEnable, QTimer& captionTimer, StripHost& host);

  // Declared first so that they outlive the controls they hold.
  SSPanel Panel3D1;
  SSFrame Frame3D1;
  SSOption rbtnLeft;
  SSOption rbtnRight;
  SSCheck EnableCaptionTimer;
  SSCommand btnOk;

  // The opening rule: the side from the setting, the check box from whether
  // the clock runs now. Run before the dialog is shown.
  void LoadState();

 private:
  void SetOptionsEnabled(bool enabled);

  Flag& leftAlign_;
  Flag& captionTimerEnable_;
  QTimer& captionTimer_;
  StripHost& host_;
};

// The Caption Time dialog, centred and run modally.
void OpenTimeFrame(StripHost& host, Flag& leftAlign, Flag& captionTimerEnable,
                   QTimer& captionTimer);

}  // namespace tolvane
