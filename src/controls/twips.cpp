// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/twips.h"

#include <QWidget>

namespace tolvane {

QRect Twips::ToPixels(int left, int top, int width, int height) const {
  // Edges are rounded, not sizes, so neighbouring controls keep touching.
  const int x0 = ToPixelsX(left);
  const int y0 = ToPixelsY(top);
  return QRect(x0, y0, ToPixelsX(left + width) - x0, ToPixelsY(top + height) - y0);
}

void Twips::Place(QWidget& widget, int left, int top, int width, int height) const {
  widget.setGeometry(ToPixels(left, top, width, height));
}

}  // namespace tolvane
