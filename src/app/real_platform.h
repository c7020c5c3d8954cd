// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/platform.h"

namespace tolvane {

// Whether the X display of $DISPLAY accepts a connection. Call it before the
// QApplication exists: Qt aborts the process when it cannot connect.
bool CanOpenDisplay();

// Every port on this machine's real services. Call it once the QApplication
// exists. When the X display cannot be opened it prints one line on stderr
// and ends the process with status 1. It writes no files: the desktop files
// are written by the first GetWindowsDirectory call, so that a second
// instance, which ends at once, leaves no trace.
Platform MakeRealPlatform();

}  // namespace tolvane
