// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/media_toolbar.h"

#include "controls/ss_controls.h"
#include "mainwindow/command_names.h"

namespace tolvane {

MediaToolbar::MediaToolbar(QWidget& container, StripHost& host) : QObject(&container) {
  SSPanel& media = host.AddSection(container, 4, 8250, strip::kCellSize);
  host.AddButton(media, button::kOpenMedia, 30, "Open/Close Media...");
}

}  // namespace tolvane
