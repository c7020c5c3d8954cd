// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "mainwindow/strip_host.h"
#include "platform/shell.h"

namespace tolvane {

// Starts a program of the desktop by name (arguments[0]) and, when it
// cannot, tells the user in a message box: "Cannot start <what>.", then which
// name was looked for, on the search path and in the [programs] section of
// Win.ini, and what that section maps it to. Returns whether it started.
bool StartOrTell(StripHost& host, const std::vector<std::string>& arguments, const QString& what);

// The same message for a start that failed elsewhere.
void TellNotStarted(StripHost& host, const std::string& program, ProgramStart outcome,
                    const QString& what);

}  // namespace tolvane
