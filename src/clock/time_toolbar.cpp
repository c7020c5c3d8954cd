// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/time_toolbar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>

#include "clock/get_alarm_time.h"
#include "clock/time_formats.h"
#include "controls/twips.h"
#include "mainwindow/command_names.h"

namespace tolvane {

namespace {

constexpr int kPanelTop = 40;
constexpr int kPanelHeight = 285;

SSPanel* AddPanel(SSPanel& cell, const QString& name, int left, int width, const QString& caption,
                  const char* tip, const Twips& twips) {
  auto* panel = new SSPanel(&cell);
  panel->setObjectName(name);
  panel->SetCaption(caption);
  panel->SetBevelOuter(Bevel::Inset);
  panel->setProperty("tag", QString::fromLatin1(tip));
  twips.Place(*panel, left, kPanelTop, width, kPanelHeight);
  return panel;
}

// Long dates outgrow their panel in some languages, and at low resolutions:
// the caption is then narrowed, and only then made smaller, until it fits.
void SetFittingCaption(SSPanel& panel, const QString& caption) {
  // From the font the panel has from its form, not one fitted before.
  QFont font = panel.parentWidget()->font();
  constexpr int kSmallestPixels = 5;
  const int room = panel.CaptionRect().width();
  const int needed = QFontMetrics(font).horizontalAdvance(caption);
  if (room > 0 && needed > room) {
    font.setStretch(std::max<int>(QFont::ExtraCondensed, 100 * room / needed));
    while (QFontMetrics(font).horizontalAdvance(caption) > room &&
           font.pixelSize() > kSmallestPixels)
      font.setPixelSize(font.pixelSize() - 1);
  }
  panel.setFont(font);
  panel.SetCaption(caption);
}

}  // namespace

TimeToolbar::TimeToolbar(QWidget& container, StripHost& host, AlarmTexts& alarms)
    : QObject(&container), host_(host), alarms_(alarms) {
  const Twips& twips = host.twips();
  SSPanel& dateCell = host.AddSection(container, 13, 0, 4170);
  SSPanel& alarmCell = host.AddSection(container, 22, 4200, 4420);
  DatePanel = AddPanel(dateCell, QStringLiteral("DatePanel"), 40, 2040, QStringLiteral("Date"),
                       "Todays Date", twips);
  TimePanel = AddPanel(dateCell, QStringLiteral("TimePanel"), 2120, 1995, QStringLiteral("Time"),
                       "Current Time", twips);
  AlarmPanel[0] = AddPanel(alarmCell, QStringLiteral("AlarmPanel(0)"), 45, 2070,
                           QStringLiteral("Alarm 1 Unset."), "Alarm 1 Time", twips);
  AlarmPanel[1] = AddPanel(alarmCell, QStringLiteral("AlarmPanel(1)"), 2160, 2205,
                           QStringLiteral("Alarm 2 Unset."), "Alarm 2 Time", twips);
  for (SSPanel* panel : AlarmPanel) panel->installEventFilter(this);
}

void TimeToolbar::ApplyRestrictions(const Restrictions& restrictions) {
  if (restrictions.AlarmEnable) return;
  for (SSPanel* panel : AlarmPanel) panel->setEnabled(false);
}

const TimeFormats& TimeToolbar::Formats() {
  // Deriving the patterns from the locale costs many times formatting with them.
  const QLocale locale = host_.clock().Locale();
  if (!formats_ || formats_->locale() != locale) {
    formats_.emplace(locale);
    shownDate_ = QDate();
  }
  return *formats_;
}

void TimeToolbar::UpdateTimeDisplay() {
  const QDateTime now = host_.clock().Now();
  const TimeFormats& formats = Formats();
  TimePanel->SetCaption('<' + formats.LongTime(now.time()) + '>');
  // Writing and fitting the date once a day is enough.
  if (now.date() == shownDate_) return;
  shownDate_ = now.date();
  const QString date = formats.LongDate(shownDate_);
  if (date != DatePanel->caption()) SetFittingCaption(*DatePanel, date);
}

void TimeToolbar::ShowAlarmCaptions() {
  for (std::size_t i = 0; i < AlarmPanel.size(); ++i)
    AlarmPanel[i]->SetCaption(alarms_.panelCaptions[i]);
}

void TimeToolbar::OpenAlarmDialog() { tolvane::OpenAlarmDialog(host_, alarms_, *this); }

void TimeToolbar::ClearAlarms() {
  tolvane::ClearAlarms(alarms_);
  ShowAlarmCaptions();
}

bool TimeToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* panel = static_cast<QWidget*>(watched);
    // Released over the panel itself; a disabled panel gets no events of its own.
    if (mouse->button() == Qt::RightButton && panel->isEnabled() &&
        panel->rect().contains(mouse->position().toPoint()))
      host_.PopupMenu(entry::kAlarms);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tolvane
