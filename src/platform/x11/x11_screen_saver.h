// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "x11_connection.h"

namespace tolvane {

// Starts the X server's own screen saver (MIT-SCREEN-SAVER's
// XForceScreenSaver with ScreenSaverActive), whatever its timeout, as soon
// as no key and no pointer button is held: the release of the key or the
// click that chose it would otherwise end the saver at once. A key held
// longer than a few seconds is not waited for.
void ForceScreenSaver(const std::shared_ptr<X11Connection>& connection);

}  // namespace tolvane
