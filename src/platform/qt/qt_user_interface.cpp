// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_user_interface.h"

#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include "file_dialog_filter.h"

namespace tolvane {

namespace {

// Shows the program's message boxes, menus, forms and file chooser through Qt, each call blocking
// in a nested event loop until the user is done. MessageBox translates packed flags into Qt's icon
// and buttons and the answer back into the mb codes; OpenFileDialog leaves the filter handling to
// PrepareOpenDialog.
QMessageBox::Icon IconFor(int flags) {
  switch (flags & 0x70) {
    case mb::IconStop:
      return QMessageBox::Critical;
    case mb::IconQuestion:
      return QMessageBox::Question;
    case mb::IconExclamation:
      return QMessageBox::Warning;
    case mb::IconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

int QtUserInterface::MessageBox(const QString& text, int flags, const QString& title) {
  QMessageBox box(IconFor(flags), title.isEmpty() ? QStringLiteral("Tolvane") : title, text);
  // The low four bits are one number naming the button set, so they are compared whole; any set
  // other than Yes/No gets a lone OK.
  const bool yesNo = (flags & 0xF) == mb::YesNo;
  if (yesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton((flags & mb::DefaultButton2) ? QMessageBox::No : QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  // Set before exec, since changing window flags hides a widget already shown.
  if (flags & mb::SystemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return mb::AnswerYes;
  if (answer == QMessageBox::No) return mb::AnswerNo;
  return mb::AnswerOK;
}

QAction* QtUserInterface::PopupMenu(QMenu& menu) { return menu.exec(QCursor::pos()); }

void QtUserInterface::RunModal(QDialog& form) { form.exec(); }

std::optional<QString> QtUserInterface::OpenFileDialog(const QString&, const QString& title,
                                                       const QString& filter) {
  // The default extension is left off: a program file here has none.
  QFileDialog dialog(nullptr, title);
  PrepareOpenDialog(dialog, filter);
  // Cancelling gives no value, which callers can tell from a chosen path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace tolvane
