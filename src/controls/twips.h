// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

#include "platform/system_queries.h"

class QWidget;

namespace tolvane {

// Geometry is designed in twips; the screen's twips per pixel turn it into pixels,
// so the strip keeps its size in inches whatever the display's DPI.
class Twips {
 public:
  explicit Twips(const ScreenMetrics& metrics)
      : perPixelX_(metrics.twipsPerPixelX), perPixelY_(metrics.twipsPerPixelY) {}

  int ToPixelsX(int twips) const { return Round(twips, perPixelX_); }
  int ToPixelsY(int twips) const { return Round(twips, perPixelY_); }
  int ToTwipsX(int pixels) const { return pixels * perPixelX_; }
  int ToTwipsY(int pixels) const { return pixels * perPixelY_; }
  QRect ToPixels(int left, int top, int width, int height) const;

  // Places a child or a top-level window at a rectangle given in twips.
  void Place(QWidget& widget, int left, int top, int width, int height) const;

 private:
  static int Round(int twips, int perPixel) {
    return twips >= 0 ? (twips + perPixel / 2) / perPixel : -((-twips + perPixel / 2) / perPixel);
  }
  int perPixelX_;
  int perPixelY_;
};

}  // namespace tolvane
