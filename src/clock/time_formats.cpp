// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/time_formats.h"

#include <QRegularExpression>
#include <vector>

namespace tolvane {

namespace {

// One piece of a Qt date/time pattern: a field such as "hh" or "AP", or
// literal text (quoted or not).
struct Token {
  QChar field;   // the field's letter ('a' for every AM/PM form); null for literal text
  QString raw;   // as written in the pattern
  QString text;  // for literal text, without its quotes
  bool IsField(char letter) const { return field == QLatin1Char(letter); }
  bool IsLiteral() const { return field.isNull(); }
};

// A 'p' alone is literal text here; Tokenise takes it only right behind an 'a' or 'A'.
bool IsFieldLetter(QChar c) { return QStringLiteral("dMyhHmsztaA").contains(c); }

// Joining the raw parts gives the pattern back unchanged, which lets callers drop tokens and
// rebuild the rest with Join. Neighbouring literals merge, so two literal tokens never follow each
// other and looking one token aside sees a whole separator. "h:mm ap" becomes h, ":", mm, " " and
// ap.
std::vector<Token> Tokenise(const QString& format) {
  std::vector<Token> tokens;
  auto addLiteral = [&tokens](const QString& raw, const QString& text) {
    if (!tokens.empty() && tokens.back().IsLiteral()) {
      tokens.back().raw += raw;
      tokens.back().text += text;
    } else {
      tokens.push_back({QChar(), raw, text});
    }
  };
  const qsizetype size = format.size();
  qsizetype i = 0;
  while (i < size) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) {
      if (i + 1 < size && format[i + 1] == QLatin1Char('\'')) {
        addLiteral(QStringLiteral("''"), QStringLiteral("'"));
        i += 2;
        continue;
      }
      QString text;
      qsizetype j = i + 1;
      while (j < size) {
        if (format[j] == QLatin1Char('\'')) {
          if (j + 1 < size && format[j + 1] == QLatin1Char('\'')) {
            text += QLatin1Char('\'');
            j += 2;
            continue;
          }
          break;
        }
        text += format[j++];
      }
      // With no closing quote, j stands at the end: mid() stops there, and i passes the size,
      // which ends the loop.
      addLiteral(format.mid(i, j + 1 - i), text);
      i = j + 1;
    } else if (IsFieldLetter(c)) {
      qsizetype j = i + 1;
      const bool designator = c == QLatin1Char('a') || c == QLatin1Char('A');
      if (designator) {
        if (j < size && (format[j] == QLatin1Char('p') || format[j] == QLatin1Char('P'))) ++j;
      } else {
        while (j < size && format[j] == c) ++j;
      }
      const QString raw = format.mid(i, j - i);
      // The field is 'a' for every spelling, but raw keeps the case as written, since Qt chooses
      // the case of the designator from it.
      tokens.push_back({designator ? QChar(QLatin1Char('a')) : c, raw, raw});
      i = j;
    } else {
      addLiteral(QString(c), QString(c));
      ++i;
    }
  }
  return tokens;
}

QString Join(const std::vector<Token>& tokens) {
  QString format;
  for (const Token& token : tokens) format += token.raw;
  return format;
}

// Callers pass the unquoted text, so a separator holding a word, such as ' de ', is refused and
// stays in the pattern.
bool IsOnlyPunctuationOrBlanks(const QString& text) {
  for (QChar c : text)
    if (!c.isSpace() && !c.isPunct()) return false;
  return true;
}

// Blanks left at the ends or doubled, and brackets left empty, by a removed field.
QString Tidy(QString format) {
  static const QRegularExpression emptyBrackets(QStringLiteral("\\(\\s*\\)|\\[\\s*\\]"));
  static const QRegularExpression blanks(QStringLiteral("\\s{2,}"));
  // Brackets go first, because removing them can leave blanks for the next two steps: "HH:mm:ss
  // ()" becomes "HH:mm:ss " and then loses its last blank.
  format.remove(emptyBrackets);
  format.replace(blanks, QStringLiteral(" "));
  return format.trimmed();
}

// "H:mm:ss" becomes "hh:mm Ap": the hour is widened, the seconds go with their colon, and the
// missing designator is added. "h:mm AP" becomes "hh:mm AP".
QString MediumFormatFrom(const QString& shortFormat) {
  std::vector<Token> kept;
  bool hasDesignator = false;
  for (const Token& token : Tokenise(shortFormat)) {
    if (token.IsField('s') || token.IsField('z')) {
      // Seconds go, and the separator that led to them.
      if (!kept.empty() && kept.back().IsLiteral()) kept.pop_back();
      continue;
    }
    if (token.IsField('h') || token.IsField('H')) {
      // In Qt 'H' stays 24-hour even beside a designator, while 'h' turns 12-hour, so both are
      // written as "hh"; otherwise 19:30 would show as 19:30 PM.
      kept.push_back({QLatin1Char('h'), QStringLiteral("hh"), QStringLiteral("hh")});
      continue;
    }
    hasDesignator = hasDesignator || token.IsField('a');
    kept.push_back(token);
  }
  QString format = Join(kept);
  // A 24-hour locale still gets the 12-hour form, with its own designators.
  if (!hasDesignator) format += QStringLiteral(" Ap");
  return Tidy(format);
}

}  // namespace

// Works on tokens rather than characters, so a 't' inside quoted text stays.
QString WithoutTimeZone(const QString& format) {
  std::vector<Token> kept;
  for (const Token& token : Tokenise(format))
    if (!token.IsField('t')) kept.push_back(token);
  return Tidy(Join(kept));
}

// "dddd, d MMMM yyyy" becomes "d MMMM yyyy". A weekday at the end takes the separator before it
// instead, and between two separators only the one after it goes, so the other still parts its
// neighbours.
QString WithoutWeekday(const QString& format) {
  std::vector<Token> tokens = Tokenise(format);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // One or two d's are the day of the month; three or more are the weekday's name.
    if (!tokens[i].IsField('d') || tokens[i].raw.size() < 3) continue;
    auto first = tokens.begin() + static_cast<std::ptrdiff_t>(i);
    auto last = first + 1;
    if (last != tokens.end() && last->IsLiteral() && IsOnlyPunctuationOrBlanks(last->text))
      ++last;
    else if (first != tokens.begin() && (first - 1)->IsLiteral() &&
             IsOnlyPunctuationOrBlanks((first - 1)->text))
      --first;
    // Erasing invalidates the iterators and shifts the indexes, so the loop ends with the first
    // weekday removed.
    tokens.erase(first, last);
    break;
  }
  return Tidy(Join(tokens));
}

// The first hour field settles the answer: "HH:mm" gives ':', while "HH 'h' mm" gives nothing, its
// literal being three characters long.
std::optional<QChar> TimeSeparator(const QLocale& locale) {
  const std::vector<Token> tokens = Tokenise(locale.timeFormat(QLocale::ShortFormat));
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!tokens[i].IsField('h') && !tokens[i].IsField('H')) continue;
    const Token& next = tokens[i + 1];
    if (next.IsLiteral() && next.text.size() == 1 && !next.text[0].isSpace() &&
        !next.text[0].isLetterOrNumber())
      return next.text[0];
    return std::nullopt;
  }
  return std::nullopt;
}

// Each field counts where it first appears, and a weekday is passed over: "M/d/yy" gives "Mdy". A
// pattern lacking day, month or year falls back on "dMy", so callers can always index three
// letters.
QString DateFieldOrder(const QLocale& locale) {
  QString order;
  for (const Token& token : Tokenise(locale.dateFormat(QLocale::ShortFormat))) {
    const bool dayOfMonth = token.IsField('d') && token.raw.size() <= 2;
    if ((dayOfMonth || token.IsField('M') || token.IsField('y')) && !order.contains(token.field))
      order += token.field;
  }
  return order.size() == 3 ? order : QStringLiteral("dMy");
}

TimeFormats::TimeFormats(const QLocale& locale)
    : locale_(locale),
      longTimeFormat_(WithoutTimeZone(locale.timeFormat(QLocale::LongFormat))),
      mediumTimeFormat_(MediumFormatFrom(locale.timeFormat(QLocale::ShortFormat))) {}

QString TimeFormats::LongTime(const QTime& time) const {
  return locale_.toString(time, longTimeFormat_);
}

QString TimeFormats::LongDate(const QDate& date) const {
  return locale_.toString(date, QLocale::LongFormat);
}

QString TimeFormats::MediumTime(const QTime& time) const {
  return locale_.toString(time, mediumTimeFormat_);
}

// Needs a valid time, as QTime reports -1 for each part of an invalid one.
QString HoursMinutesSeconds(const QTime& time) {
  return QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second());
}

// Takes seconds since midnight: 32707 gives 9 hours, 545 % 60 = 5 minutes and 7 seconds. The hours
// are not wrapped, so 86400 would read 24:00:00.
QString HoursMinutesSeconds(int timeOfDay) {
  return QString::asprintf("%02d:%02d:%02d", timeOfDay / 3600, timeOfDay / 60 % 60, timeOfDay % 60);
}

}  // namespace tolvane
