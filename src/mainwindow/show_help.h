// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mainwindow/strip_host.h"

namespace tolvane {

// Opens the keyword search of the program's help file; tells the user when
// the file cannot be opened.
void ShowHelp(StripHost& host);

}  // namespace tolvane
