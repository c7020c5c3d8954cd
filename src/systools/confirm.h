// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

#include "mainwindow/strip_host.h"
#include "platform/user_interface.h"

namespace tolvane {

// "YES", "NO" or "DODGY" (an answer that was neither).
QString ConfirmAction(UserInterface& ui, const QString& phrase);

// Returns 1 when the user declines; on Yes saves the settings, gives the
// decorated window its title back, unloads the tip, closes the help and
// ends the program, and returns 0, after which the caller must do nothing
// more.
std::int16_t ConfirmExit(StripHost& host);

}  // namespace tolvane
