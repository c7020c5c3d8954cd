// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ss_option.h"

#include <QKeySequence>
#include <QPainter>

#include "controls/bevel.h"
#include "controls/ss_controls.h"

namespace tolvane {

// Gives QAbstractButton the look and size of a 3-D option button. The base class keeps the checked
// state and handles clicks and keys; the code here draws that state and shares its caption layout
// with the check box helpers.
SSOption::SSOption(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setText(caption);
  setCheckable(true);
  // Exclusive among the auto-exclusive buttons with the same parent widget, so two separate groups
  // need two parents.
  setAutoExclusive(true);
  setShortcut(QKeySequence::mnemonic(caption));
}

QSize SSOption::sizeHint() const { return MarkedButtonSizeHint(*this); }

void SSOption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours::Face);
  const int size = 12;
  const QRect circle(1, (height() - size) / 2, size, size);
  // A sunken circle: shadow on the upper left, highlight on the lower right.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(isEnabled() ? colours::Highlight : colours::Face);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(circle);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(colours::Shadow);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this runs
  // from 45 to 225 degrees, the upper left half.
  painter.drawArc(circle, 45 * 16, 180 * 16);
  painter.setPen(colours::Highlight);
  painter.drawArc(circle, 225 * 16, 180 * 16);
  painter.setPen(colours::Dark);
  painter.drawArc(circle.adjusted(1, 1, -1, -1), 45 * 16, 180 * 16);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? colours::Text : colours::GreyText);
    // Four pixels off each side of the 12-pixel circle leave a dot 4 pixels wide.
    painter.drawEllipse(circle.adjusted(4, 4, -4, -4));
  }
  DrawMarkedButtonCaption(painter, *this, size);
}

}  // namespace tolvane
