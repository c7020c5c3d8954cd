// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_screen_saver.h"

namespace tolvane {

void ForceScreenSaver(X11Connection& connection) {
  xcb_force_screen_saver(connection.Connection(), XCB_SCREEN_SAVER_ACTIVE);
  connection.Flush();
}

}  // namespace tolvane
