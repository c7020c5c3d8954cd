// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/picture_button.h"

#include <QPainter>

#include "controls/bevel.h"

namespace tolvane {

namespace {

// Keeps both pictures as given beside copies scaled to the button's size, made when the pictures
// or the size change, and paints the copy that isDown() selects.
QPixmap ScaledSmoothly(const QPixmap& picture, QSize size) {
  if (picture.isNull() || picture.size() == size || size.isEmpty()) return picture;
  return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void PictureButton::SetPictures(const QPixmap& up, const QPixmap& pressed) {
  // The originals are kept, so each resize scales from full detail and not from an already scaled
  // copy.
  up_ = up;
  pressed_ = pressed;
  ScalePictures();
  update();
}

void PictureButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  ScalePictures();
}

void PictureButton::ScalePictures() {
  // Once per size, not on every paint.
  upShown_ = ScaledSmoothly(up_, size());
  pressedShown_ = ScaledSmoothly(pressed_, size());
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap& picture = isDown() ? pressedShown_ : upShown_;
  // Without a picture the button still shows, as a plain bevelled face.
  if (picture.isNull()) {
    painter.fillRect(rect(), colours::Face);
    DrawBevel(painter, rect(), isDown() ? Bevel::Inset : Bevel::Raised, 2);
  } else {
    painter.drawPixmap(rect(), picture);
  }
  if (!isEnabled()) {
    // Greyed like a disabled picture button: a light veil over the picture.
    QColor veil = colours::Face;
    // 150 of 255 leaves about two fifths of the picture showing through.
    veil.setAlpha(150);
    painter.fillRect(rect().adjusted(2, 2, -2, -2), veil);
  }
}

}  // namespace tolvane
