// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "clock/alarm_model.h"
#include "clock/caption_clock.h"
#include "clock/time_toolbar.h"
#include "controls/picture_button.h"
#include "controls/ss_controls.h"
#include "controls/twips.h"
#include "mainwindow/resource_monitor.h"
#include "mainwindow/tooltips.h"
#include "menus/menu_form.h"
#include "platform/platform.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "tasks/task_toolbar.h"

class QLabel;

namespace tolvane {

// Toolbar numbers, as stored under the settings key "Toolbar".
enum Toolbar : std::int16_t {
  kSystemToolbar = 0,
  kTaskToolbar = 1,
  kTimeToolbar = 2,
  kInfoToolbar = 3,
  kCDToolbar = 4,
  kMediaToolbar = 5,
};

// The strip docked along the bottom of the screen: the program's main window.
class SysForm final : public QWidget {
  Q_OBJECT
 public:
  explicit SysForm(Platform& platform);
  ~SysForm() override;

  // Returns false when the program must end at once (another instance runs,
  // or every toolbar is restricted).
  bool StartUp();

  void ApplyRestrictions();
  void ShowToolbar();
  void LayOutStrip();
  void DockMainWindow();
  void ApplyStayOnTop();
  void RefreshMenuState();
  // Returns true when the close may go ahead.
  bool OnCloseRequest();
  void LoadButtonImages();
  void ButtonClick(int index);
  std::int16_t ConfirmExit();
  // Ending asked for from outside (a logout, kill): the borrowed title goes
  // back and the program leaves, asking nothing and saving nothing.
  void EndOnRequest();
  // The window-state step that every resize and every DateTime tick repeats.
  void CheckWindowState();

  // Runs the popup of a menu of the menu form and then the chosen command.
  void PopupMenu(const QString& menuName);
  void MenuCommand(const QString& entryName);

  // The Time toolbar, the alarms and the caption clock.
  void UpdateTimeDisplay();  // each DateTime tick
  void CheckAlarms();        // each AlarmTimer tick
  void OpenAlarmDialog();
  void ClearAlarms();
  void OpenTimeFrame();

  // The System toolbar: free resources and lock keys.
  void ResourceTick();  // each GetFreeSystemResourcesTimer tick
  void KeyStateChanged(MhState& monitor);

  HWND hwnd() const { return static_cast<HWND>(winId()); }
  QWidget& Container(int toolbar) const { return *containers_.at(static_cast<std::size_t>(toolbar)); }
  // The container in front of the others.
  int FrontToolbar() const;

  std::int16_t CurrentToolbar = kInfoToolbar;
  Flag ConfirmClose = kFalse;
  Flag CDInitialising = kFalse;
  Flag SysInfoShown = kFalse;
  std::string AppDir;
  std::string IniFileName;
  std::string HelpFileName;

  AppSettings settings;
  IniFile ini;
  MenuForm menuForm;
  QTimer DateTime;
  QTimer AlarmTimer;
  QTimer CaptionTimer;
  TimeToolbar timeToolbar;
  CaptionClock captionClock;
  AlarmFiring alarmFiring;
  QTimer GetFreeSystemResourcesTimer;
  MhState keyNUM{LockKey::NumLock, "keyNUM"};
  MhState keyCAPS{LockKey::CapsLock, "keyCAPS"};
  MhState keySCROLL{LockKey::ScrollLock, "keySCROLL"};
  MhState keyINS{LockKey::Insert, "keyINS"};
  // The tooltip machinery of every form of the program.
  Tooltips tooltips;

  SSPanel Spine;
  std::map<int, SSPanel*> XBackPnl;
  std::map<int, PictureButton*> Button;
  // 0..2 the free resources, 3..6 Num, Caps, Scroll Lock and Insert.
  std::map<int, CaptionColourPanel*> SysPanel;
  PictureButton* RunProg = nullptr;
  QLabel* TolvaneIcon = nullptr;
  // The task list and its window commands, on the Task Manager toolbar.
  TaskToolbar* tasks = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildStrip();
  SSPanel& AddSection(QWidget& parent, int index, int left, int width);
  PictureButton& AddButton(QWidget& section, int index, int left, const char* tag);
  void BuildInfoToolbar();
  void BuildTaskToolbar();
  void BuildMediaToolbar();
  void BuildTimeToolbar();
  void BuildSystemToolbar();
  void RefreshTaskList();
  void ShowAndWaitUntilMapped();
  void ShowTimeInCaption();
  void OpenSetup();
  bool ProgramEnding() const { return ending_; }

  Platform& platform_;
  Twips twips_;
  std::array<QWidget*, 6> containers_{};
  bool ending_ = false;
  // A low-resource warning ends the program at once, saving nothing.
  ResourceMonitor resourceMonitor_{*platform_.system, *platform_.ui, [this] {
                                     ending_ = true;
                                     platform_.shell->TerminateProgram();
                                   }};
};

}  // namespace tolvane
