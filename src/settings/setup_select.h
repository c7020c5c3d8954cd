// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>

#include "controls/ss_controls.h"
#include "settings/app_settings.h"

namespace tolvane {

class Twips;

// The settings dialog: every click takes effect at once; there is no cancel.
// So however it is closed (OK, Enter, Escape, its close button) it ends as
// OK ends it.
class SetupSelect final : public QDialog {
  Q_OBJECT
 public:
  // `onOpen` restarts the tooltip timer; `onOK` runs after the dialog closed.
  SetupSelect(AppSettings& settings, const Twips& twips, std::function<void()> onOpen,
              std::function<void()> onOK, QWidget* parent = nullptr);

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
  std::function<void()> onOpen_;
  std::function<void()> onOK_;
};

}  // namespace tolvane
