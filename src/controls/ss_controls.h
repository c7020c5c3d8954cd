// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 3-D controls kit: panels, frames, check boxes and command buttons drawn
// in the grey look of the 16-bit desktop, whatever the desktop's theme.

#include <QAbstractButton>
#include <QFont>
#include <QPushButton>
#include <QWidget>

#include "controls/bevel.h"

namespace tolvane {

class Twips;

// The forms' "MS Sans Serif" 8.25 points, in pixels of the screen the twips
// scale: a form sets it, and its 3-D controls take it from the form.
QFont SmallFont(const Twips& twips);

// A form that the window manager frames as a dialog: a title and a close
// button, no minimise or maximise button. The forms fix their sizes.
inline constexpr Qt::WindowFlags kDialogWindow =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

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
  // Where the caption is drawn; what does not fit is cut off at its edges.
  QRect CaptionRect() const;

 signals:
  void mouseMoved();
  void mousePressed(Qt::MouseButton button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The outer bevel and the gap inside it.
  QRect InsideBevels() const;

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

// A push button, so that a dialog's Enter presses the one made its default.
class SSCommand : public QPushButton {
  Q_OBJECT
 public:
  explicit SSCommand(const QString& caption, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The whole button, as drawn; not the style's idea of its bevel.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Paints a caption with its "&" accelerator underlined.
void DrawMnemonicText(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                      const QString& caption);

// What check and option buttons share: room for the caption beside a mark
// `markWidth` pixels wide, and the caption with its focus rectangle.
QSize MarkedButtonSizeHint(const QAbstractButton& button);
void DrawMarkedButtonCaption(QPainter& painter, const QAbstractButton& button, int markWidth);

}  // namespace tolvane
