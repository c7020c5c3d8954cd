// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "clock/alarm_model.h"
#include "controls/ss_controls.h"
#include "platform/system_queries.h"
#include "platform/user_interface.h"

namespace tolvane {

class Twips;

// A reminder field: it wraps its words but holds no line breaks, since the
// settings file keeps each reminder on one line. Enter is the dialog's, to
// press its default button; pasted line breaks become blanks.
class MessageField final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MessageField(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

// The "Set/Unset Alarms" dialog. It only holds the fields; OpenAlarmDialog
// runs it.
class GetAlarmTime final : public QDialog {
  Q_OBJECT
 public:
  // `hideTip` runs when the pointer moves over the background or a button is
  // pressed on a label.
  GetAlarmTime(const Twips& twips, std::function<void()> hideTip, QWidget* parent = nullptr);

  // Declared first so that it outlives the controls it holds.
  SSPanel DaBackMan;
  SSPanel TextPanel;
  QLabel TextPanelCaption;
  QLabel AlarmLabel1;
  QLineEdit VarAlarm1;
  QLabel MessageLabel1;
  MessageField VarMess1;
  QLabel AlarmLabel2;
  QLineEdit VarAlarm2;
  QLabel MessageLabel2;
  MessageField VarMess2;
  SSCommand cmdOK;

  // The fields as the dialog fills them when it is loaded.
  void LoadFields(const AlarmTexts& alarms, const QLocale& locale);
  // The fields into the alarms, exactly as typed.
  void StoreFields(AlarmTexts& alarms) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> hideTip_;
};

// Opens the alarm dialog and runs it to its end: OK takes the fields into the
// alarms and updates the panels (`panelsChanged`); a rejected time shows the
// dialog again with the fields as the user left them. Closing it any other
// way discards that showing's edits.
void OpenAlarmDialog(AlarmTexts& alarms, UserInterface& ui, const QLocale& locale,
                     const Twips& twips, const ScreenMetrics& screen,
                     const std::function<void()>& hideTip,
                     const std::function<void()>& panelsChanged, QWidget* parent);

}  // namespace tolvane
