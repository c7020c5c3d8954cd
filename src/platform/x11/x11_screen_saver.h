// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "x11_connection.h"

namespace tolvane {

// Starts the X server's own screen saver now (MIT-SCREEN-SAVER's
// XForceScreenSaver with ScreenSaverActive), whatever its timeout.
void ForceScreenSaver(X11Connection& connection);

}  // namespace tolvane
