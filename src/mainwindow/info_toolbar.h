// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QObject>

#include "controls/picture_button.h"
#include "mainwindow/strip_host.h"
#include "settings/app_settings.h"

namespace tolvane {

// Toolbar 3: the buttons that switch to the other toolbars and open the
// tools, help, and the program's name with its icon.
class InfoToolbar final : public QObject {
  Q_OBJECT
 public:
  // The sections and buttons go into `container`, the toolbar's own.
  InfoToolbar(QWidget& container, StripHost& host);

  // Run Program is taken away with "RunEnable" and with "ProgsEnable".
  void ApplyRestrictions(const Restrictions& restrictions);

  PictureButton* RunProg = nullptr;
  QLabel* TolvaneIcon = nullptr;
};

}  // namespace tolvane
