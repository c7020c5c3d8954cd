// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/user_interface.h"

namespace tolvane {

// Implements the user interface port with Qt widgets; its methods return only when the user has
// answered, and it keeps no state between calls.
class QtUserInterface final : public UserInterface {
 public:
  int MessageBox(const QString& text, int flags, const QString& title) override;
  QAction* PopupMenu(QMenu& menu) override;
  void RunModal(QDialog& form) override;
  std::optional<QString> OpenFileDialog(const QString& defaultExtension, const QString& title,
                                        const QString& filter) override;
};

}  // namespace tolvane
