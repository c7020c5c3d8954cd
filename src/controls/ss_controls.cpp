// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ss_controls.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>

#include "controls/twips.h"

namespace tolvane {

namespace {
// Paints the panels, frames, check boxes and command buttons of the grey 3-D look with DrawBevel()
// and plain lines instead of the style. Setters store a value and ask for a repaint, and each
// paintEvent() draws the whole widget from that state, background first. Captions go through
// DrawMnemonicText(), so an ampersand underlines the letter after it in all of them. The two
// marked-button helpers hold the size and the caption drawing for buttons with a mark on the left.
constexpr int kSmallFontTwips = 165;  // 8.25 points of 20 twips
}  // namespace

QFont SmallFont(const Twips& twips) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // Sized in pixels worked out from twips, so the text keeps its proportion to forms that are laid
  // out in twips.
  font.setPixelSize(twips.ToPixelsY(kSmallFontTwips));
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void DrawMnemonicText(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                      const QString& caption) {
  painter.drawText(rect, static_cast<int>(alignment) | Qt::TextShowMnemonic, caption);
}

QSize MarkedButtonSizeHint(const QAbstractButton& button) {
  const QFontMetrics metrics = button.fontMetrics();
  // The 24 pixels hold the mark and its gap: for a 13-pixel box the caption starts at 13 + 6 = 19,
  // which leaves 5 at the right.
  return {metrics.horizontalAdvance(button.text()) + 24, metrics.height() + 6};
}

void DrawMarkedButtonCaption(QPainter& painter, const QAbstractButton& button, int markWidth) {
  const QRect area = button.rect();
  painter.setPen(button.isEnabled() ? colours::Text : colours::GreyText);
  DrawMnemonicText(painter, area.adjusted(markWidth + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   button.text());
  if (button.hasFocus()) {
    painter.setPen(QPen(colours::Text, 1, Qt::DotLine));
    painter.drawRect(area.adjusted(markWidth + 4, 1, -1, -1));
  }
}

// Without tracking, move events would come only while a button is held, and mouseMoved() with
// them.
SSPanel::SSPanel(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void SSPanel::SetCaption(const QString& caption) {
  // Setting the same text again costs no repaint, which matters for captions refreshed over and
  // over.
  if (caption == caption_) return;
  caption_ = caption;
  update();
}
void SSPanel::SetBevelOuter(Bevel bevel) {
  outer_ = bevel;
  update();
}
void SSPanel::SetBevelInner(Bevel bevel) {
  inner_ = bevel;
  update();
}
void SSPanel::SetBevelWidth(int pixels) {
  bevelWidth_ = pixels;
  update();
}
void SSPanel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QRect SSPanel::InsideBevels() const {
  // One pixel more than the bevel's width keeps the inner bevel apart from the outer. With width
  // 1, a 100 by 20 panel leaves 96 by 16. The margin stays even when the outer bevel is None.
  return rect().adjusted(bevelWidth_ + 1, bevelWidth_ + 1, -bevelWidth_ - 1, -bevelWidth_ - 1);
}

QRect SSPanel::CaptionRect() const { return InsideBevels().adjusted(2, 0, -2, 0); }

void SSPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours::Face);
  DrawBevel(painter, rect(), outer_, bevelWidth_);
  DrawBevel(painter, InsideBevels(), inner_, bevelWidth_);
  if (!caption_.isEmpty()) {
    painter.setPen(isEnabled() ? colours::Text : colours::GreyText);
    DrawMnemonicText(painter, CaptionRect(), alignment_, caption_);
  }
}

void SSPanel::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved();
  // QWidget's handler ignores the event, so it still travels on to the parent after the signal.
  QWidget::mouseMoveEvent(event);
}

void SSPanel::mousePressEvent(QMouseEvent* event) {
  emit mousePressed(event->button());
  QWidget::mousePressEvent(event);
}

SSFrame::SSFrame(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {}

void SSFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours::Face);
  // The frame's top edge runs through the middle of the caption, not along the top of the widget.
  const int captionMiddle = fontMetrics().height() / 2;
  // An etched line: shadow, then highlight one pixel in.
  const QRect line = rect().adjusted(0, captionMiddle, -2, -2);
  painter.setPen(colours::Shadow);
  painter.drawRect(line);
  painter.setPen(colours::Highlight);
  painter.drawRect(line.translated(1, 1));
  // The ampersand is not drawn, so it must not count in the caption's width.
  const QString text = QString(caption_).remove(QLatin1Char('&'));
  const QRect captionRect(8, 0, fontMetrics().horizontalAdvance(text) + 6, fontMetrics().height());
  // Blanks the stretch of line behind the caption, so this has to follow the lines and precede the
  // text.
  painter.fillRect(captionRect, colours::Face);
  painter.setPen(colours::Text);
  DrawMnemonicText(painter, captionRect, Qt::AlignCenter, caption_);
}

SSCheck::SSCheck(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setText(caption);
  setCheckable(true);
  // A caption such as "&Loop" makes Alt+L work the box.
  setShortcut(QKeySequence::mnemonic(caption));
}

QSize SSCheck::sizeHint() const { return MarkedButtonSizeHint(*this); }

void SSCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours::Face);
  const int box = 13;
  const QRect boxRect(1, (height() - box) / 2, box, box);
  painter.fillRect(boxRect, isEnabled() ? colours::Highlight : colours::Face);
  DrawBevel(painter, boxRect, Bevel::Inset, 2);
  if (isChecked()) {
    painter.setPen(QPen(isEnabled() ? colours::Text : colours::GreyText, 2));
    // Three pixels in from the 13-pixel box leave 7 by 7 for the tick. In a button 21 high the box
    // starts at (1, 4), and the tick runs from (4, 10) down to (6, 13) and up to (10, 7).
    const QRect mark = boxRect.adjusted(3, 3, -3, -3);
    painter.drawLine(mark.left(), mark.center().y(), mark.center().x() - 1, mark.bottom());
    painter.drawLine(mark.center().x() - 1, mark.bottom(), mark.right(), mark.top());
  }
  DrawMarkedButtonCaption(painter, *this, box);
}

SSCommand::SSCommand(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setShortcut(QKeySequence::mnemonic(caption));
}

QSize SSCommand::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text()) + 24, fontMetrics().height() + 12};
}

void SSCommand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours::Face);
  painter.setPen(colours::Dark);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The default button wears a second dark border.
  const int border = isDefault() ? 2 : 1;
  if (isDefault()) painter.drawRect(rect().adjusted(1, 1, -2, -2));
  // Starts inside the one or two dark borders, so that the bevel does not paint over them.
  const QRect face = rect().adjusted(border, border, -border - 1, -border - 1);
  DrawBevel(painter, face, isDown() ? Bevel::Inset : Bevel::Raised, 2);
  painter.setPen(isEnabled() ? colours::Text : colours::GreyText);
  // The caption moves with the sinking face by one pixel, while the focus rectangle stays where it
  // is.
  const QRect textRect = isDown() ? face.translated(1, 1) : face;
  DrawMnemonicText(painter, textRect, Qt::AlignCenter, text());
  if (hasFocus()) {
    painter.setPen(QPen(colours::Text, 1, Qt::DotLine));
    painter.drawRect(face.adjusted(3, 3, -4, -4));
  }
}

}  // namespace tolvane
