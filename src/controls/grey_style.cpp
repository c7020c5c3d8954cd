// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/grey_style.h"

#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "controls/bevel.h"

namespace tolvane {

// Lays a fixed grey palette over Fusion, whatever palette polish() is handed, and changes the
// drawing of unchecked markable menu entries only.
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

void GreyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
  if (element == CE_MenuItem) {
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        item && item->checkType == QStyleOptionMenuItem::NonExclusive && !item->checked) {
      // The option is const, so a copy is altered; passed on as NotCheckable, the entry is drawn
      // without its empty box.
      QStyleOptionMenuItem unmarked(*item);
      unmarked.checkType = QStyleOptionMenuItem::NotCheckable;
      QProxyStyle::drawControl(element, &unmarked, painter, widget);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

// The incoming palette is replaced whole, so none of its colours can show through.
void GreyStyle::polish(QPalette& palette) { palette = standardPalette(); }

}  // namespace tolvane
