// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>

namespace tolvane {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime Now() = 0;

  // The user's regional settings for dates and times: the system locale
  // follows LC_ALL, LC_TIME and LANG.
  virtual QLocale Locale() { return QLocale::system(); }
};

}  // namespace tolvane
