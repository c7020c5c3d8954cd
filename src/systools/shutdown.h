// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/session.h"
#include "platform/user_interface.h"

namespace tolvane {

// The commands of the Shutdown submenu. The session does the work; where it
// cannot, the user is told why in a message box.
void RestartWindows(UserInterface& ui, Session& session);
void RebootSystem(UserInterface& ui, Session& session);
// Asks nothing first.
void ShutdownWindows(UserInterface& ui, Session& session);
// Leaves the desktop to run a program chosen in a file dialog.
void RunDosProgram(UserInterface& ui, Session& session);

}  // namespace tolvane
