// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/alarm_model.h"

#include "clock/time_formats.h"
#include "clock/time_parser.h"

namespace tolvane {

namespace {

// One alarm of the pair, by its number 1 or 2.
struct Alarm {
  int number;
  // This and the references below lead into the caller's AlarmTexts, so writing through an Alarm
  // changes the caller's data.
  std::string& text;
  std::string& message;
  Flag& fired;
  QString& panelCaption;
};

// The order is fixed: CheckAlarms pairs the entries with parsed_ by position.
std::array<Alarm, kAlarmCount> BothAlarms(AlarmTexts& alarms) {
  return {Alarm{1, alarms.Alarm1, alarms.Message1, alarms.Alarm1Fired, alarms.panelCaptions[0]},
          Alarm{2, alarms.Alarm2, alarms.Message2, alarms.Alarm2Fired, alarms.panelCaptions[1]}};
}

QString UnsetCaption(const Alarm& alarm) {
  return QStringLiteral("Alarm %1 Unset.").arg(alarm.number);
}

// timeOfDay is in seconds since midnight: 27000 for alarm 1 gives "Alarm 1: <07:30:00>".
QString ValidCaption(const Alarm& alarm, int timeOfDay) {
  return QStringLiteral("Alarm %1: <%2>").arg(alarm.number).arg(HoursMinutesSeconds(timeOfDay));
}

void ReportInvalid(const Alarm& alarm, UserInterface& ui) {
  ui.MessageBox(
      QStringLiteral("The time you entered for Alarm No.%1 was not valid.").arg(alarm.number),
      mb::OK, QString());
}

}  // namespace

std::optional<int> AlarmTimeOfDay(const std::string& text, const QLocale& locale) {
  if (text.empty()) return std::nullopt;
  return ParseTimeOfDay(QString::fromStdString(text), locale);
}

// A text read as 70200 seconds shows as "19:30:00". An invalid text comes back unchanged, so the
// user can correct it.
QString AlarmFieldText(const std::string& text, const QLocale& locale) {
  if (const auto timeOfDay = AlarmTimeOfDay(text, locale)) return HoursMinutesSeconds(*timeOfDay);
  return QString::fromStdString(text);
}

// The panel caption of an unset or valid alarm; false, caption untouched, for
// a text that is not a time.
bool ShowValidCaption(Alarm& alarm, const QLocale& locale) {
  // Tested first, because AlarmTimeOfDay returns nothing for an unset text and for an invalid one
  // alike.
  if (alarm.text.empty()) {
    alarm.panelCaption = UnsetCaption(alarm);
    return true;
  }
  const auto timeOfDay = AlarmTimeOfDay(alarm.text, locale);
  if (!timeOfDay) return false;
  alarm.panelCaption = ValidCaption(alarm, *timeOfDay);
  return true;
}

void ValidateAlarms(AlarmTexts& alarms, UserInterface& ui, const QLocale& locale) {
  for (Alarm& alarm : BothAlarms(alarms)) {
    if (!ShowValidCaption(alarm, locale)) {
      ReportInvalid(alarm, ui);
      // Only the panel says unset; the invalid text itself stays in alarms.
      alarm.panelCaption = UnsetCaption(alarm);
    }
  }
  // With both armed, an alarm whose time has already passed today goes off at the next check.
  alarms.Alarm1Fired = kFalse;
  alarms.Alarm2Fired = kFalse;
}

bool AcceptAlarmTexts(AlarmTexts& alarms, UserInterface& ui, const QLocale& locale) {
  bool accepted = true;
  // Goes on after a rejected text, so two bad times give two message boxes in one pass.
  for (Alarm& alarm : BothAlarms(alarms)) {
    if (!ShowValidCaption(alarm, locale)) {
      ReportInvalid(alarm, ui);
      accepted = false;
    }
  }
  return accepted;
}

void ClearAlarms(AlarmTexts& alarms) {
  for (Alarm& alarm : BothAlarms(alarms)) {
    alarm.text.clear();
    alarm.message.clear();
    alarm.panelCaption = UnsetCaption(alarm);
  }
}

void AlarmFiring::CheckAlarms(AlarmTexts& alarms, UserInterface& ui, Clock& clock) {
  if (checking_) return;
  // Stays set until the last box is closed, since each box lets further ticks in.
  checking_ = true;
  const QLocale locale = clock.Locale();
  std::size_t index = 0;
  for (Alarm& alarm : BothAlarms(alarms)) {
    const auto alarmTime = parsed_[index++].TimeOfDay(alarm.text, locale);
    if (!alarmTime) continue;  // unset or not a time: never fires, flag untouched
    // Read anew for each alarm: the box of the first may have stayed open for a long time.
    const QTime now = clock.Now().time();
    const int timeOfDay = now.msecsSinceStartOfDay() / 1000;
    // Compares with >= so that a missed second does not lose the alarm. One for 07:30:00 first
    // seen at 07:30:02 still goes off.
    if (timeOfDay >= *alarmTime && !alarm.fired) {
      ui.MessageBox(QStringLiteral("Alarm %1 set for ").arg(alarm.number) +
                        QString::fromStdString(alarm.text) +
                        QStringLiteral(". The current time is ") + HoursMinutesSeconds(now) +
                        QStringLiteral(". \r\r") + QString::fromStdString(alarm.message),
                    mb::OK, QString());
      alarm.fired = kTrue;
    } else if (timeOfDay < *alarmTime) {
      // Normally reached after midnight, when the time of day drops below the alarm's, or when the
      // alarm is moved to a later time.
      alarm.fired = kFalse;
    }
  }
  checking_ = false;
}

std::optional<int> AlarmFiring::ParsedAlarm::TimeOfDay(const std::string& alarmText,
                                                       const QLocale& locale) {
  // parsed tells "not parsed yet" from a stored failure, so an invalid text is not parsed at every
  // tick either. The locale counts because the same text can read differently in another one.
  if (!parsed || alarmText != text || locale.name() != localeName) {
    text = alarmText;
    localeName = locale.name();
    timeOfDay = AlarmTimeOfDay(alarmText, locale);
    parsed = true;
  }
  return timeOfDay;
}

}  // namespace tolvane
