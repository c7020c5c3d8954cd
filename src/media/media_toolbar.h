// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "mainwindow/strip_host.h"

namespace tolvane {

// Toolbar 5: the media player. Today it holds the button that opens and
// closes a media file; the player's control joins it with the media device.
class MediaToolbar final : public QObject {
  Q_OBJECT
 public:
  // The section goes into `container`, the toolbar's own.
  MediaToolbar(QWidget& container, StripHost& host);
};

}  // namespace tolvane
