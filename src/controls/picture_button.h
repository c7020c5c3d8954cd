// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace tolvane {

// A push button that is nothing but its two pictures, up and pressed.
class PictureButton final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PictureButton(QWidget* parent = nullptr);
  void SetPictures(const QPixmap& up, const QPixmap& pressed);
  const QPixmap& upPicture() const { return up_; }
  const QPixmap& pressedPicture() const { return pressed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap up_;
  QPixmap pressed_;
};

}  // namespace tolvane
