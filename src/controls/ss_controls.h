// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 3-D controls kit: panels, frames, check boxes and command buttons drawn
// in the grey look of the 16-bit desktop, whatever the desktop's theme.

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

#include "controls/bevel.h"

namespace tolvane {

// The small sans-serif face the forms use, 8 points on a 96 DPI screen.
QFont SmallFont();

class SSPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SSPanel(QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  const QString& caption() const { return caption_; }
  void SetBevelOuter(Bevel bevel);
  void SetBevelInner(Bevel bevel);
  void SetBevelWidth(int pixels);
  void SetAlignment(Qt::Alignment alignment);

 signals:
  void mouseMoved();
  void mousePressed(Qt::MouseButton button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString caption_;
  Bevel outer_ = Bevel::Raised;
  Bevel inner_ = Bevel::None;
  int bevelWidth_ = 1;
  Qt::Alignment alignment_ = Qt::AlignCenter;
};

class SSFrame : public QWidget {
  Q_OBJECT
 public:
  explicit SSFrame(const QString& caption, QWidget* parent = nullptr);
  const QString& caption() const { return caption_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

class SSCheck : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SSCheck(const QString& caption, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class SSCommand : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SSCommand(const QString& caption, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Paints a caption with its "&" accelerator underlined.
void DrawMnemonicText(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                      const QString& caption);

// What check and option buttons share: room for the caption beside a mark
// `markWidth` pixels wide, and the caption with its focus rectangle.
QSize MarkedButtonSizeHint(const QAbstractButton& button);
void DrawMarkedButtonCaption(QPainter& painter, const QAbstractButton& button, int markWidth);

}  // namespace tolvane
