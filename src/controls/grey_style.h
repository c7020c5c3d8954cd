// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <QProxyStyle>

namespace tolvane {

// Fusion in the grey of the original desktop, whatever the desktop's theme.
//
// The grey is the style's own base palette, not an application palette set
// on top: an application palette marks its colours as set, so every new
// window detaches a palette of its own with a new cache key, and Fusion,
// which caches what it draws under the palette's key, would draw and keep
// the pictures of every message box anew until its pixmap cache is full.
class GreyStyle final : public QProxyStyle {
 public:
  GreyStyle();

  QPalette standardPalette() const override;
  // A menu entry that can carry a mark shows one only while it is checked:
  // the desktop drew no empty box beside the others.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void polish(QPalette& palette) override;
  using QProxyStyle::polish;
};

}  // namespace tolvane
