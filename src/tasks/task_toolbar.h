// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "controls/picture_button.h"
#include "mainwindow/strip_host.h"
#include "menus/menu_form.h"
#include "platform/shell.h"
#include "settings/app_settings.h"

namespace tolvane {

// The drop-down list of window titles. It reports the focus moving to it from
// another control of the strip or from the program's code, and away again,
// and its drop-down opening (by a click or a key), and takes Enter for itself.
// The strip's buttons take no focus, so the list keeps it between a user's
// visits: the drop-down opening is how a user enters it then. The opening
// that follows a click which itself brought the focus is not reported again.
class TaskListBox final : public QComboBox {
  Q_OBJECT
 public:
  explicit TaskListBox(QWidget* parent = nullptr);

 signals:
  void focusGained();
  void focusLost();
  void dropDownOpening();
  void enterPressed();

 public:
  void showPopup() override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Enter in the open drop-down: it takes the entry and closes, and then the
  // Enter of the list follows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The press being handled gave the list the focus, which was reported.
  bool focusedByThisPress_ = false;
};

// Toolbar 1, the Task Manager toolbar: the task list with the window
// commands of its "Task List Controls" menu, and the accessory launchers.
// Windows are found by their titles, looked up again whenever a command runs.
class TaskToolbar final : public QObject {
  Q_OBJECT
 public:
  static inline const QString kNothingInTaskList = QStringLiteral("Nothing in Task List");

  // The sections and controls go into `container`, the toolbar's own.
  TaskToolbar(QWidget& container, StripHost& host);

  // "TaskEnable" false: the window commands are taken away.
  void ApplyRestrictions(const Restrictions& restrictions);

  void FillTaskList();
  // Start-up: docks the strip, fills the list, shows the strip and selects
  // the first entry.
  void RefreshTaskList();
  void UpdateTaskCaptions();
  // SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE or SC_CLOSE to the selected window.
  void SendWindowCommand(unsigned long command);
  // Asks, then asks the selected window to close.
  void KillSelectedWindow();
  // The "Kill Window" entry: KillSelectedWindow, then the list anew.
  void Kill();
  void EnterPressed();
  // The "Window Commands" button.
  void PopupWindowCommands();
  // The "Windows Task Manager..." entry.
  void StartTaskManager();
  // The "Task Manager" button: the desktop's task list, for the selected window.
  void OpenTaskList();

  // The five captions as the menu shows them ('&' doubled, so that a title
  // shows as it is rather than as an accelerator).
  void ApplyCaptions(MenuForm& menuForm) const;

  TaskListBox* Task_List;
  PictureButton* TaskPopupButton;
  Flag TaskListHasFocus = kFalse;
  QString RestoreText, MinimiseText, MaximiseText, CloseText, KillText;

 private:
  HWND WindowTitled(const QString& title);
  void OnFocusGained();
  void OnDropDownOpening();
  void OnSelectionClicked();
  // After Close and Kill: the placeholder when nothing is left, then the
  // first entry selected.
  void AfterClosing();
  void SelectFirstEntry();

  StripHost& host_;
  bool filling_ = false;
  bool fillAgain_ = false;
};

}  // namespace tolvane
