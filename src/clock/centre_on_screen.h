// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system_queries.h"

class QWidget;

namespace tolvane {

// Places a dialog in the middle of the screen before it is shown.
void CentreOnScreen(QWidget& form, const ScreenMetrics& screen);

}  // namespace tolvane
