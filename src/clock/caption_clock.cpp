// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/caption_clock.h"

#include "clock/time_formats.h"

namespace tolvane {

// Shows the time in the title of another program's active window, one tick at a time. The tick
// that finds a new window gives the old one its title back and saves the new one's; the stamp
// first appears at the next tick. Each stamp is built from the saved ClockCaption, not from the
// title on screen, so stamps do not pile up.
CaptionClock::CaptionClock(WindowServices& windows, Clock& clock, const Flag& leftAlign,
                           std::function<bool(HWND)> isOwnWindow)
    : windows_(windows),
      clock_(clock),
      leftAlign_(leftAlign),
      isOwnWindow_(std::move(isOwnWindow)) {}

QString CaptionClock::Decorated(const QString& caption, const QTime& time, bool leftAlign) {
  const QString stamp = '<' + HoursMinutesSeconds(time) + '>';
  return leftAlign ? stamp + QStringLiteral("  ") + caption
                   : caption + QStringLiteral("  ") + stamp;
}

void CaptionClock::CaptionClockTick() {
  HWND active = windows_.GetActiveWindow();
  // While the user works in one of our windows the last other window keeps its clock.
  if (active != 0 && isOwnWindow_(active)) active = ClockWindow;
  if (active == ClockWindow) {
    if (ClockWindow != 0)
      windows_.SetWindowText(ClockWindow, Decorated(ClockCaption, clock_.Now().time(), leftAlign_));
    return;
  }
  // Must come before ClockCaption and ClockWindow change, or the former window would not get its
  // own title back.
  RestoreCaption();
  const int length = windows_.GetWindowTextLength(active);
  QString title;
  windows_.GetWindowText(active, title, length + 1);
  ClockCaption = title.left(length);
  ClockWindow = active;
}

void CaptionClock::RestoreCaption() {
  if (ClockWindow != 0) windows_.SetWindowText(ClockWindow, ClockCaption);
}

}  // namespace tolvane
