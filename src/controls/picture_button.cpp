// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/picture_button.h"

#include <QPainter>

#include "controls/bevel.h"

namespace tolvane {

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void PictureButton::SetPictures(const QPixmap& up, const QPixmap& pressed) {
  up_ = up;
  pressed_ = pressed;
  update();
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap& picture = isDown() ? pressed_ : up_;
  if (picture.isNull()) {
    painter.fillRect(rect(), colours::Face);
    DrawBevel(painter, rect(), isDown() ? Bevel::Inset : Bevel::Raised, 2);
  } else {
    painter.drawPixmap(rect(), picture);
  }
  if (!isEnabled()) {
    // Greyed like a disabled picture button: a light veil over the picture.
    QColor veil = colours::Face;
    veil.setAlpha(150);
    painter.fillRect(rect().adjusted(2, 2, -2, -2), veil);
  }
}

}  // namespace tolvane
