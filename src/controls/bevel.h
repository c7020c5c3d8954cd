// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace tolvane {

// The colours of the 16-bit desktop's 3-D look.
namespace colours {
inline const QColor Face{0xC0, 0xC0, 0xC0};
inline const QColor Shadow{0x80, 0x80, 0x80};
inline const QColor Highlight{0xFF, 0xFF, 0xFF};
inline const QColor Dark{0x00, 0x00, 0x00};
inline const QColor Text{0x00, 0x00, 0x00};
inline const QColor GreyText{0x80, 0x80, 0x80};
}  // namespace colours

enum class Bevel { None, Raised, Inset };

// Draws `width` pixels of bevel just inside `rect`.
void DrawBevel(QPainter& painter, const QRect& rect, Bevel bevel, int width);

}  // namespace tolvane
