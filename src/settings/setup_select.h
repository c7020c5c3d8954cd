// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "controls/ss_controls.h"
#include "mainwindow/strip_host.h"
#include "settings/app_settings.h"

namespace tolvane {

// The settings dialog: every click takes effect at once; there is no cancel.
// So however it is closed (OK, Enter, Escape, its close button) it ends as
// OK ends it.
class SetupSelect final : public QDialog {
  Q_OBJECT
 public:
  // Opening restarts the tooltip timer; closing hides the tip and applies
  // the tooltips and stay-on-top anew.
  SetupSelect(AppSettings& settings, StripHost& host);

  // Declared first so that it outlives the boxes it holds.
  SSFrame frame;
  SSCheck SaveSet;
  SSCheck TTEnable;
  SSCheck PosSave;
  SSCheck OntopEnable;
  SSCheck AlarmSet;
  SSCommand cmdOK;

  // The opening rule: run before the dialog is shown.
  void LoadState();

  void reject() override;

 private:
  void CloseAsOK();
  void SetDependentBoxesEnabled(bool enabled);

  AppSettings& settings_;
  StripHost& host_;
};

// The "Setup Tolvane" entry: the settings dialog, run modally.
void OpenSetup(StripHost& host, AppSettings& settings);

}  // namespace tolvane
