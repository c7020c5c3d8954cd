// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace tolvane {

// The 3-D kit's option button: one of a group of exclusive choices, in the
// grey look of the other 3-D controls.
class SSOption final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SSOption(const QString& caption, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane
