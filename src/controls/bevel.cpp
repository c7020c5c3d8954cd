// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/bevel.h"

#include <QPainter>

namespace tolvane {

// Draws the bevel as nested one-pixel rings whose light and dark edges swap places between raised
// and inset.
void DrawBevel(QPainter& painter, const QRect& rect, Bevel bevel, int width) {
  if (bevel == Bevel::None) return;
  const QColor topLeft = bevel == Bevel::Raised ? colours::Highlight : colours::Shadow;
  const QColor bottomRight = bevel == Bevel::Raised ? colours::Shadow : colours::Highlight;
  QRect r = rect;
  for (int i = 0; i < width; ++i) {
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, these two lines own the bottom left and top right corners, which both pairs
    // share.
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace tolvane
