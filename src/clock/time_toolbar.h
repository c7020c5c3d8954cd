// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <array>
#include <functional>

#include "clock/alarm_model.h"
#include "clock/time_formats.h"
#include "controls/ss_controls.h"

namespace tolvane {

class Twips;

// The Time toolbar's panels: date, time and the two alarms, in two cells.
class TimeToolbar final : public QObject {
  Q_OBJECT
 public:
  // Makes the panels in the toolbar's two cells.
  void Build(SSPanel& dateCell, SSPanel& alarmCell, const Twips& twips);

  // The time as "<" long time ">" and the long date.
  void UpdateTimeDisplay(const QDateTime& now, const TimeFormats& formats);
  void ShowAlarmCaptions(const AlarmTexts& alarms);

  SSPanel* DatePanel = nullptr;
  SSPanel* TimePanel = nullptr;
  std::array<SSPanel*, kAlarmCount> AlarmPanel{};

  // The right button released over an alarm panel.
  std::function<void()> onAlarmPanelMenu;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tolvane
