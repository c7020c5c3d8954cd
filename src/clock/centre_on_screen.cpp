// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/centre_on_screen.h"

#include <QWidget>

namespace tolvane {

// Centres a form by its current size: 400 pixels wide on 1920 starts at 760.
void CentreOnScreen(QWidget& form, const ScreenMetrics& screen) {
  form.move((screen.widthPixels - form.width()) / 2, (screen.heightPixels - form.height()) / 2);
}

}  // namespace tolvane
