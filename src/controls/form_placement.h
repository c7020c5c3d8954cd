// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/system_queries.h"
#include "platform/types.h"
#include "platform/window_services.h"

class QWidget;

namespace tolvane {

// Where and how every form of the program stands on the screen.

// Places a form in the middle of the screen before it is shown.
void CentreForm(QWidget& form, const ScreenMetrics& screen);

// Version 3.1 and later keep windows on top: GetVersion's low word read as
// major.minor, so that 3.10 counts as 3.1.
bool AllowsTopmostWindows(std::uint32_t version);

// Keeps a window above all others, or lets it go back among them.
void SetStayOnTop(WindowServices& windows, HWND window, bool onTop);

// True for the window of one of this application's top-level forms.
bool IsApplicationWindow(HWND window);

}  // namespace tolvane
