// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QObject>
#include <array>
#include <optional>

#include "clock/alarm_model.h"
#include "clock/time_formats.h"
#include "controls/ss_controls.h"
#include "mainwindow/strip_host.h"
#include "settings/app_settings.h"

namespace tolvane {

// Toolbar 2, the Time toolbar: date, time and the two alarms, in two cells,
// with the alarm commands that change what the alarm panels show.
class TimeToolbar final : public QObject {
  Q_OBJECT
 public:
  // The sections and panels go into `container`, the toolbar's own;
  // `alarms` are the settings' alarms, which the panels show.
  TimeToolbar(QWidget& container, StripHost& host, AlarmTexts& alarms);

  // "AlarmEnable" false: the alarm panels are disabled.
  void ApplyRestrictions(const Restrictions& restrictions);

  // The time as "<" long time ">" and the long date, now.
  void UpdateTimeDisplay();
  // The formats of the user's regional settings as they are now.
  const TimeFormats& Formats();
  void ShowAlarmCaptions();
  // The alarm timer's tick.
  void CheckAlarms() { alarmFiring_.CheckAlarms(alarms_, host_.ui(), host_.clock()); }
  // The "Set Alarms..." entry: the alarm dialog, then the panels anew.
  void OpenAlarmDialog();
  // The "Clear Alarms" entry.
  void ClearAlarms();

  SSPanel* DatePanel = nullptr;
  SSPanel* TimePanel = nullptr;
  std::array<SSPanel*, kAlarmCount> AlarmPanel{};

 protected:
  // The right button released over an alarm panel pops up the alarms menu.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  StripHost& host_;
  AlarmTexts& alarms_;
  AlarmFiring alarmFiring_;
  std::optional<TimeFormats> formats_;
  // The date the date panel was last given; none after the formats changed.
  QDate shownDate_;
};

}  // namespace tolvane
