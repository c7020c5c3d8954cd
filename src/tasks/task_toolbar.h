// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "controls/picture_button.h"
#include "controls/twips.h"
#include "menus/menu_form.h"
#include "platform/shell.h"
#include "platform/user_interface.h"
#include "platform/window_services.h"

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

// What the task list needs of the strip it lives on.
struct TaskToolbarHost {
  std::function<HWND()> mainWindow;
  std::function<void()> dockMainWindow;
  std::function<void()> showMainWindow;
  std::function<void()> confirmClose;  // sets ConfirmClose
  std::function<void()> refreshMenuState;
  std::function<void(const QString&)> popupMenu;  // a menu of the menu form, then its command
  std::function<void()> hideTip;
  std::function<void()> startTipTimer;  // with the default periods
};

// The task list of the Task Manager toolbar and the window commands of its
// "Task List Controls" menu. Windows are found by their titles, looked up
// again whenever a command runs.
class TaskToolbar final : public QObject {
  Q_OBJECT
 public:
  static inline const QString kNothingInTaskList = QStringLiteral("Nothing in Task List");

  // The controls go into `section`, the toolbar's panel.
  TaskToolbar(QWidget& section, const Twips& twips, WindowServices& windows, Shell& shell,
              UserInterface& ui, MenuForm& menuForm, TaskToolbarHost host);

  void FillTaskList();
  // Start-up: docks the strip, fills the list, shows the strip and selects
  // the first entry.
  void RefreshTaskList();
  void UpdateTaskCaptions();
  // SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE or SC_CLOSE to the selected window.
  void SendWindowCommand(unsigned long command);
  // The command of a window-command menu entry ("menTask(0)" ... "menTask(3)").
  static std::optional<unsigned long> WindowCommandOf(const QString& entryName);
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
  void TellTaskManagerFailed(ProgramStart outcome);

  WindowServices& windows_;
  Shell& shell_;
  UserInterface& ui_;
  MenuForm& menuForm_;
  TaskToolbarHost host_;
  bool filling_ = false;
  bool fillAgain_ = false;
};

}  // namespace tolvane
