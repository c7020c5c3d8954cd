// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace tolvane {

// Reads a text as a date/time value the way people type one, and gives its
// time of day in whole seconds since midnight (0..86399); nothing when the
// text is not a date/time. Understood, with blanks around the text ignored:
//  - times: H:mm and H:mm:ss in 24-hour notation, the same and a bare hour in
//    12-hour notation with AM/PM (any case, with or without a blank, also
//    a.m./p.m. and the locale's own designators, before or after), the
//    locale's own time separator and time formats;
//  - dates, standing for midnight: ISO yyyy-MM-dd, numeric dates in the
//    locale's day/month/year order, the locale's own date formats;
//  - a date and a time together, in either order.
std::optional<int> ParseTimeOfDay(const QString& text, const QLocale& locale);

}  // namespace tolvane
