// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "clock/alarm_model.h"
#include "controls/ss_controls.h"
#include "mainwindow/strip_host.h"

namespace tolvane {

class TimeToolbar;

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
  // The tip is hidden when the pointer moves over the background or a
  // button is pressed on a label.
  explicit GetAlarmTime(StripHost& host);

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
  StripHost& host_;
};

// Opens the alarm dialog and runs it to its end: OK takes the fields into the
// alarms and shows them on the panels of `panels`; a rejected time shows the
// dialog again with the fields as the user left them. Closing it any other
// way discards that showing's edits.
void OpenAlarmDialog(StripHost& host, AlarmTexts& alarms, TimeToolbar& panels);

}  // namespace tolvane
