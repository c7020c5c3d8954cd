// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace tolvane {

// A push button that is nothing but its two pictures, up and pressed, each
// scaled smoothly to the button's size.
class PictureButton final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PictureButton(QWidget* parent = nullptr);
  void SetPictures(const QPixmap& up, const QPixmap& pressed);
  const QPixmap& upPicture() const { return up_; }
  const QPixmap& pressedPicture() const { return pressed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ScalePictures();

  QPixmap up_;
  QPixmap pressed_;
  // The two at the button's size.
  QPixmap upShown_;
  QPixmap pressedShown_;
};

}  // namespace tolvane
