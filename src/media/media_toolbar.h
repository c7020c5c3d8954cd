// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "controls/mm_control.h"
#include "mainwindow/strip_host.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"

namespace tolvane {

class SSPanel;

// The open dialog's list of file types: for each entry of the table
// "device (*.ext)|*.ext", all joined by "|".
QString MediaFilter(const SectionTable& fileTypes);

// Toolbar 5: the media player. A file chosen from the types Win.ini's
// "mci extensions" lists plays through the toolbar's own device.
class MediaToolbar final : public QObject {
  Q_OBJECT
 public:
  // The sections go into `container`, the toolbar's own; `device` is the
  // player's own; `ini` reads Win.ini.
  MediaToolbar(QWidget& container, StripHost& host, IniFile& ini,
               std::unique_ptr<MultimediaDevice> device);

  void ApplyRestrictions(const Restrictions& restrictions);
  // Gives back what `restrictions` allow now, when the media drivers have
  // come after the start.
  void LiftRestrictions(const Restrictions& restrictions);
  // "&Open Media...": the strip has brought the toolbar to the front.
  void OpenMedia();
  // "&Close Media"; the file name stays on show.
  void CloseMedia();

  SSPanel* FileNamePanel;
  MMControl* MMMediaControl;

 private:
  StripHost& host_;
  IniFile& ini_;
};

}  // namespace tolvane
