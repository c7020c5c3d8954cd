// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mainwindow/strip_host.h"

namespace tolvane {

// Run Program: a program chosen in the file-open dialog, started alone once
// the user has confirmed it. A cancel, an empty name, any answer but Yes, and
// a program that cannot start all end the command without a word.
void RunProgram(StripHost& host);

}  // namespace tolvane
