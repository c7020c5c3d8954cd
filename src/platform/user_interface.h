// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

class QAction;
class QDialog;
class QMenu;

namespace tolvane {

// Message box flags and answers, as the program passes and reads them.
namespace mb {
inline constexpr int OK = 0x0;
inline constexpr int YesNo = 0x4;
inline constexpr int IconStop = 0x10;
inline constexpr int IconQuestion = 0x20;
inline constexpr int IconExclamation = 0x30;
inline constexpr int IconInformation = 0x40;
inline constexpr int DefaultButton2 = 0x100;
inline constexpr int SystemModal = 0x1000;
inline constexpr int AnswerOK = 1;
inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;
}  // namespace mb

// What the user sees and answers: message boxes, popup menus, modal forms.
class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // An empty title shows the application's title.
  virtual int MessageBox(const QString& text, int flags, const QString& title) = 0;

  // Pops the menu up at the pointer; returns the chosen entry, or nullptr when
  // the menu was dismissed.
  virtual QAction* PopupMenu(QMenu& menu) = 0;

  // Shows the form modally and returns when it has closed.
  virtual void RunModal(QDialog& form) = 0;

  // A file-open dialog. `filter` pairs descriptions with patterns, all
  // separated by "|" ("Executables (*.exe)|*.exe|..."). Returns the chosen
  // path, or nothing when the user cancelled.
  virtual std::optional<QString> OpenFileDialog(const QString& defaultExtension,
                                                const QString& title, const QString& filter) = 0;
};

}  // namespace tolvane
