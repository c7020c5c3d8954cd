// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>

namespace tolvane {

// The user's regional formats for dates and times (the locale's LC_TIME
// data), as the strip shows them.
class TimeFormats {
 public:
  explicit TimeFormats(const QLocale& locale);

  // Hours, minutes and seconds with the locale's separator and designators,
  // without the time zone the locale's long form may carry.
  QString LongTime(const QTime& time) const;
  QString LongDate(const QDate& date) const;
  // Hours and minutes in 12-hour form, the hours as two digits, with the
  // locale's AM/PM designator: 07:30 PM.
  QString MediumTime(const QTime& time) const;

  const QLocale& locale() const { return locale_; }
  const QString& longTimeFormat() const { return longTimeFormat_; }
  const QString& mediumTimeFormat() const { return mediumTimeFormat_; }

 private:
  QLocale locale_;
  QString longTimeFormat_;
  QString mediumTimeFormat_;
};

// "hh:mm:ss", 24-hour, whatever the locale: 09:05:07.
QString HoursMinutesSeconds(const QTime& time);
QString HoursMinutesSeconds(int timeOfDay);

// What the parser needs of a locale's patterns.
// The character between hours and minutes in the short time format, or
// nothing when that is not a single mark (a blank, a word).
std::optional<QChar> TimeSeparator(const QLocale& locale);
// The order of the fields in the short date format: "dMy", "Mdy", "ydM"...
QString DateFieldOrder(const QLocale& locale);
// A Qt date/time pattern without its time zone (and what only framed it).
QString WithoutTimeZone(const QString& format);
// A Qt date pattern without its weekday (and the separator after it).
QString WithoutWeekday(const QString& format);

}  // namespace tolvane
