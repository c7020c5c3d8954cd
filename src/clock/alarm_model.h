// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/types.h"
#include "platform/user_interface.h"

namespace tolvane {

inline constexpr int kAlarmCount = 2;

// The two alarms: each a time of day exactly as the user typed it (or as the
// settings file held it; "" is unset) with its reminder, whether it has
// fired since it was last armed, and what its panel on the Time toolbar says.
struct AlarmTexts {
  std::string Alarm1;
  std::string Alarm2;
  std::string Message1;
  std::string Message2;
  Flag Alarm1Fired = kFalse;
  Flag Alarm2Fired = kFalse;
  // Written only by the start-up check, the dialog's OK and clearing.
  std::array<QString, kAlarmCount> panelCaptions{QStringLiteral("Alarm 1 Unset."),
                                                 QStringLiteral("Alarm 2 Unset.")};
};

// The time of day of a valid alarm text; nothing for an unset or invalid one.
std::optional<int> AlarmTimeOfDay(const std::string& text, const QLocale& locale);

// What the dialog's time field shows for a stored alarm: the displayed form
// "hh:mm:ss" of a valid one, "" for an unset one, the text itself otherwise.
QString AlarmFieldText(const std::string& text, const QLocale& locale);

// The start-up check of the stored alarms: panels, a message box for each
// text that is not a time, both alarms armed.
void ValidateAlarms(AlarmTexts& alarms, UserInterface& ui, const QLocale& locale);

// The panels after the dialog's OK; a message box for each text that is not
// a time (its panel keeps its caption). Returns false when one was rejected.
bool AcceptAlarmTexts(AlarmTexts& alarms, UserInterface& ui, const QLocale& locale);

void ClearAlarms(AlarmTexts& alarms);

// Shows each due alarm's reminder once until the time of day falls before the
// alarm again. Never re-entered: ticks that come while a reminder is open
// (its box runs the event loop) do nothing.
class AlarmFiring {
 public:
  void CheckAlarms(AlarmTexts& alarms, UserInterface& ui, Clock& clock);
  bool checking() const { return checking_; }

 private:
  // The ticks come every second all day: a text is parsed again only when it changed.
  struct ParsedAlarm {
    std::optional<int> TimeOfDay(const std::string& alarmText, const QLocale& locale);
    bool parsed = false;
    std::string text;
    QString localeName;
    std::optional<int> timeOfDay;
  };

  bool checking_ = false;
  std::array<ParsedAlarm, kAlarmCount> parsed_;
};

}  // namespace tolvane
