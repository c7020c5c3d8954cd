// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/setup_select.h"

#include "controls/twips.h"

namespace tolvane {

// Builds the settings dialog and ties each check box to a flag in the caller's AppSettings, so a
// toggle changes the setting in memory at once. The constructor makes the connections, LoadState
// then sets the boxes from the flags, and the host runs the dialog. Closing it ends in CloseAsOK.
// Settings and host are held by reference and must outlive the dialog.
SetupSelect::SetupSelect(AppSettings& settings, StripHost& host)
    : QDialog(&host.MainForm(), kDialogWindow),
      frame(QStringLiteral("Tolvane Settings")),
      SaveSet(QStringLiteral("Save &Settings on Exit")),
      TTEnable(QStringLiteral("Enable &ToolTips")),
      PosSave(QStringLiteral("Save &Position")),
      OntopEnable(QStringLiteral("Stay &On Top")),
      AlarmSet(QStringLiteral("Save &Alarms")),
      cmdOK(QStringLiteral("&OK")),
      settings_(settings),
      host_(host) {
  const Twips& twips = host.twips();
  setObjectName(QStringLiteral("SetupSelect"));
  setWindowTitle(QStringLiteral("Setup"));
  setFont(SmallFont(twips));
  QPalette grey = palette();
  grey.setColor(QPalette::Window, colours::Face);
  setPalette(grey);
  setAutoFillBackground(true);

  struct Box {
    SSCheck& box;
    const char* name;
    const char* tip;
    Flag& setting;
  };
  const Box boxes[] = {
      {SaveSet, "SaveSet", "Save all Settings on Exit", settings_.SaveSettingsOnExit},
      {TTEnable, "TTEnable", "Enable/Disable me", settings_.ToolTips},
      {PosSave, "PosSave", "Save Toolbar options on exit", settings_.SavePos},
      {OntopEnable, "OntopEnable", "Make Tolvane float.", settings_.OnTop},
      {AlarmSet, "AlarmSet", "Save Alarm times and messages", settings_.AlarmSave},
  };

  frame.setParent(this);
  twips.Place(frame, 120, 90, 3300, 2190);
  int top = 330;
  for (const Box& b : boxes) {
    b.box.setParent(&frame);
    b.box.setObjectName(QString::fromLatin1(b.name));
    b.box.setProperty("tag", QString::fromLatin1(b.tip));
    twips.Place(b.box, 240, top, 2900, 300);
    // The five boxes start at 330, 690, 1050, 1410 and 1770, and the last ends at 2070, inside the
    // frame's height of 2190.
    top += 360;
    // The lambda captures the flag inside settings_, not the table entry, which is gone once the
    // constructor returns.
    Flag& setting = b.setting;
    connect(&b.box, &QAbstractButton::toggled, this,
            [&setting](bool checked) { setting = ToFlag(checked); });
  }
  connect(&SaveSet, &QAbstractButton::toggled, this,
          [this](bool checked) { SetDependentBoxesEnabled(checked); });
  // The boxes start unchecked, and toggled is sent only on a change. If SaveSettingsOnExit is off,
  // LoadState triggers no signal, so the dependent boxes must already be disabled here.
  SetDependentBoxesEnabled(false);

  cmdOK.setParent(this);
  cmdOK.setObjectName(QStringLiteral("cmdOK"));
  cmdOK.setProperty("tag", QStringLiteral("Save settings and close"));
  twips.Place(cmdOK, 1200, 2400, 1095, 375);
  cmdOK.setDefault(true);
  connect(&cmdOK, &QAbstractButton::clicked, this, &SetupSelect::CloseAsOK);
  setFixedSize(twips.ToPixelsX(3540), twips.ToPixelsY(2910));
}

void SetupSelect::CloseAsOK() {
  accept();
  host_.HideTip();
  host_.ApplyStayOnTop();
}

// QDialog sends Escape and the close button here; the base version is not called, so the result is
// Accepted as with OK.
void SetupSelect::reject() { CloseAsOK(); }

void SetupSelect::SetDependentBoxesEnabled(bool enabled) {
  TTEnable.setEnabled(enabled);
  PosSave.setEnabled(enabled);
  OntopEnable.setEnabled(enabled);
  AlarmSet.setEnabled(enabled);
}

// Checking a box fires its toggled handler, which writes the same state back to the flag. Checking
// SaveSet also enables the other four.
void SetupSelect::LoadState() {
  host_.StartTipTimer();
  SaveSet.setChecked(settings_.SaveSettingsOnExit != kFalse);
  TTEnable.setChecked(settings_.ToolTips != kFalse);
  PosSave.setChecked(settings_.SavePos != kFalse);
  OntopEnable.setChecked(settings_.OnTop != kFalse);
  AlarmSet.setChecked(settings_.AlarmSave != kFalse);
}

void OpenSetup(StripHost& host, AppSettings& settings) {
  // Lives on the stack, so RunModal must not return before the dialog is finished with.
  SetupSelect dialog(settings, host);
  dialog.LoadState();
  host.RunModal(dialog);
}

}  // namespace tolvane
