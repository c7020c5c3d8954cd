// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

#include "platform/clock.h"
#include "platform/types.h"
#include "platform/window_services.h"

namespace tolvane {

// Writes the time into the title of the active window of another program and
// gives a window its own title back once another one is active.
class CaptionClock {
 public:
  // `isOwnWindow` names our own top-level windows, which are never decorated.
  CaptionClock(WindowServices& windows, Clock& clock, const Flag& leftAlign,
               std::function<bool(HWND)> isOwnWindow);

  void CaptionClockTick();
  void RestoreCaption();

  // The title the clock writes for `caption` at `time`.
  static QString Decorated(const QString& caption, const QTime& time, bool leftAlign);

  // The window the clock decorates (0: none) and its own title, read when it
  // became active.
  HWND ClockWindow = 0;
  QString ClockCaption;

 private:
  WindowServices& windows_;
  Clock& clock_;
  const Flag& leftAlign_;
  std::function<bool(HWND)> isOwnWindow_;
};

}  // namespace tolvane
