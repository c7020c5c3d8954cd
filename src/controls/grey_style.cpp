// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/grey_style.h"

#include <QStyleFactory>

#include "controls/bevel.h"

namespace tolvane {

GreyStyle::GreyStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QPalette GreyStyle::standardPalette() const {
  QPalette grey(colours::Face);
  grey.setColor(QPalette::Window, colours::Face);
  grey.setColor(QPalette::Button, colours::Face);
  // Nothing counts as set: widgets share this palette rather than resolving
  // copies of it.
  grey.setResolveMask(0);
  return grey;
}

void GreyStyle::polish(QPalette& palette) { palette = standardPalette(); }

}  // namespace tolvane
