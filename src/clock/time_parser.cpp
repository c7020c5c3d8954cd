// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/time_parser.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <array>
#include <vector>

#include "clock/time_formats.h"

namespace tolvane {

namespace {

// Turns typed text into seconds since midnight by trying one reading after another: a time, a date
// alone, an ISO date with time, and last a date and a time parted by a blank. ReadTime and IsDate
// first read the digits by hand, through ReadNumber, and can then turn to the locale's own
// patterns. A failed reading comes back as an empty optional or false, which lets the caller go on
// to the next. No state is shared; text and locale are handed down.
constexpr int kSecondsPerHour = 3600;

// Reads up to `maxDigits` decimal digits (any script's) at `pos`.
std::optional<int> ReadNumber(QStringView text, qsizetype& pos, int minDigits, int maxDigits) {
  // Callers ask for four digits at most, so the value cannot overflow. pos moves past the digits
  // even when the number is refused, and callers give up at that point.
  int value = 0;
  int digits = 0;
  while (pos < text.size() && digits < maxDigits && text[pos].isDigit()) {
    value = value * 10 + text[pos].digitValue();
    ++pos;
    ++digits;
  }
  if (digits < minDigits) return std::nullopt;
  // More digits than a field holds is no field at all.
  if (pos < text.size() && text[pos].isDigit()) return std::nullopt;
  return value;
}

struct ClockDigits {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  // Tells a bare "7" from "7:00", which both leave the minutes at 0.
  int fields = 0;
};

// "7", "7:30", "07:30:15": one separator mark throughout.
std::optional<ClockDigits> ReadClockDigits(QStringView text, const std::vector<QChar>& separators) {
  ClockDigits clock;
  qsizetype pos = 0;
  const auto hours = ReadNumber(text, pos, 1, 2);
  if (!hours) return std::nullopt;
  clock.hours = *hours;
  clock.fields = 1;
  std::optional<QChar> separator;
  for (int* field : {&clock.minutes, &clock.seconds}) {
    if (pos == text.size()) break;
    const QChar mark = text[pos];
    if (separator ? mark != *separator
                  : std::find(separators.begin(), separators.end(), mark) == separators.end())
      return std::nullopt;
    // The first mark found binds the second, so "7:30.15" is refused where both marks would be
    // allowed singly.
    separator = mark;
    ++pos;
    const auto value = ReadNumber(text, pos, 1, 2);
    if (!value) return std::nullopt;
    *field = *value;
    ++clock.fields;
  }
  // Anything left over, such as a fourth field, spoils the whole text.
  if (pos != text.size()) return std::nullopt;
  return clock;
}

struct Designator {
  QString text;  // lower case
  bool pm;
};

std::vector<Designator> DesignatorsOf(const QLocale& locale) {
  std::vector<Designator> designators{{QStringLiteral("a.m."), false},
                                      {QStringLiteral("p.m."), true},
                                      {QStringLiteral("am"), false},
                                      {QStringLiteral("pm"), true}};
  const QString am = locale.amText().toLower().trimmed();
  const QString pm = locale.pmText().toLower().trimmed();
  // The longest first, so that "a.m." is not read as a stray "m." after "a".
  if (!am.isEmpty()) designators.insert(designators.begin(), {am, false});
  if (!pm.isEmpty()) designators.insert(designators.begin(), {pm, true});
  // Being stable, the sort keeps the locale's own designators ahead of built-in ones of the same
  // length.
  std::stable_sort(
      designators.begin(), designators.end(),
      [](const Designator& a, const Designator& b) { return a.text.size() > b.text.size(); });
  return designators;
}

std::optional<int> ReadTime(const QString& text, const QLocale& locale) {
  std::vector<QChar> separators{QLatin1Char(':')};
  if (const auto own = TimeSeparator(locale)) separators.push_back(*own);

  const QString lower = text.toLower();
  std::optional<bool> pm;
  QString digits = text;
  // The first designator found at either end settles AM or PM; without one, digits stays the whole
  // text and pm stays empty.
  for (const Designator& d : DesignatorsOf(locale)) {
    if (lower.endsWith(d.text)) {
      digits = text.left(text.size() - d.text.size()).trimmed();
    } else if (lower.startsWith(d.text)) {
      digits = text.mid(d.text.size()).trimmed();
    } else {
      continue;
    }
    pm = d.pm;
    break;
  }
  if (const auto clock = ReadClockDigits(digits, separators)) {
    // Text shaped like a clock time but out of range, such as "7:75", ends here and does not reach
    // the locale's patterns.
    if (clock->minutes > 59 || clock->seconds > 59) return std::nullopt;
    const int rest = clock->minutes * 60 + clock->seconds;
    if (pm) {
      if (clock->hours < 1 || clock->hours > 12) return std::nullopt;
      // The remainder makes 12 AM hour 0 and 12 PM hour 12. 7:30 PM gives (7 + 12) * 3600 + 1800 =
      // 70200.
      return (clock->hours % 12 + (*pm ? 12 : 0)) * kSecondsPerHour + rest;
    }
    // A bare number is no time.
    if (clock->fields < 2 || clock->hours > 23) return std::nullopt;
    return clock->hours * kSecondsPerHour + rest;
  }
  // The locale's own forms, such as "19 h 30".
  for (const QString& format : {locale.timeFormat(QLocale::ShortFormat),
                                WithoutTimeZone(locale.timeFormat(QLocale::LongFormat))}) {
    // Takes the whole text, not digits, because the locale's pattern may hold a designator itself.
    const QTime time = locale.toTime(text, format);
    if (time.isValid()) return time.msecsSinceStartOfDay() / 1000;
  }
  return std::nullopt;
}

// Goes by the digits typed, not the value: "29" is 2029 and "30" is 1930, but "0029" stays year
// 29.
int FullYear(int year, int digits) {
  if (digits > 2) return year;
  return year < 30 ? 2000 + year : 1900 + year;
}

// Three numbers with one separator mark between them, in the locale's
// order, or year first as in 1994-03-15.
bool IsNumericDate(const QString& text, const QLocale& locale) {
  QStringView rest(text);
  if (rest.endsWith(QLatin1Char('.'))) rest.chop(1);  // "15.3.1994." and "94. 3. 15."
  std::array<int, 3> values{};
  // The values lose leading zeros, so the digit counts are kept to recognise a year and refuse
  // overlong days and months.
  std::array<int, 3> digitCounts{};
  std::optional<QChar> separator;
  qsizetype pos = 0;
  for (std::size_t field = 0; field < 3; ++field) {
    if (field > 0) {
      while (pos < rest.size() && rest[pos].isSpace()) ++pos;
      if (pos == rest.size()) return false;
      const QChar mark = rest[pos];
      if (separator ? mark != *separator : !QStringLiteral("/.-").contains(mark)) return false;
      separator = mark;
      ++pos;
      while (pos < rest.size() && rest[pos].isSpace()) ++pos;
    }
    const qsizetype start = pos;
    const auto value = ReadNumber(rest, pos, 1, 4);
    if (!value) return false;
    values[field] = *value;
    digitCounts[field] = static_cast<int>(pos - start);
  }
  if (pos != rest.size()) return false;
  // Four leading digits mean year first in every locale. Otherwise the locale decides: 03/04/94 is
  // 4 March under "Mdy" and 3 April under "dMy".
  const QString order = digitCounts[0] == 4 ? QStringLiteral("yMd") : DateFieldOrder(locale);
  int day = 0;
  int month = 0;
  int year = 0;
  for (std::size_t field = 0; field < 3; ++field) {
    const QChar kind = order[static_cast<qsizetype>(field)];
    const bool yearField = kind == QLatin1Char('y');
    if (!yearField && digitCounts[field] > 2) return false;
    if (yearField && digitCounts[field] != 2 && digitCounts[field] != 4) return false;
    if (yearField)
      year = FullYear(values[field], digitCounts[field]);
    else if (kind == QLatin1Char('M'))
      month = values[field];
    else
      day = values[field];
  }
  // QDate knows the month lengths and leap years, so 30 February is refused.
  return QDate(year, month, day).isValid();
}

// Answers only yes or no, since a date adds nothing to the time of day. The long format is also
// tried without its weekday, so the user may leave that out.
bool IsDate(const QString& text, const QLocale& locale) {
  if (IsNumericDate(text, locale)) return true;
  const QString longFormat = locale.dateFormat(QLocale::LongFormat);
  for (const QString& format :
       {longFormat, WithoutWeekday(longFormat), locale.dateFormat(QLocale::ShortFormat)})
    if (locale.toDate(text, format).isValid()) return true;
  return false;
}

}  // namespace

std::optional<int> ParseTimeOfDay(const QString& input, const QLocale& locale) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (const auto time = ReadTime(text, locale)) return time;
  if (IsDate(text, locale)) return 0;
  // Reaches forms joined by a 'T': "1994-03-15T07:30" gives 27000. A zone offset in the text does
  // not shift the result, as time() gives the time as written.
  const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
  if (iso.isValid()) return iso.time().msecsSinceStartOfDay() / 1000;
  // A date and a time, split at a blank, in either order.
  for (qsizetype i = 1; i < text.size(); ++i) {
    // Every blank is tried, because dates and times can hold blanks themselves: "15 March 1994
    // 7:30 PM" only works when split after the year.
    if (!text[i].isSpace()) continue;
    const QString left = text.left(i).trimmed();
    const QString right = text.mid(i + 1).trimmed();
    if (left.isEmpty() || right.isEmpty()) continue;
    if (IsDate(left, locale))
      if (const auto time = ReadTime(right, locale)) return time;
    if (IsDate(right, locale))
      if (const auto time = ReadTime(left, locale)) return time;
  }
  return std::nullopt;
}

}  // namespace tolvane
