// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <string>

#include "clock/alarm_model.h"
#include "clock/caption_clock.h"
#include "clock/time_toolbar.h"
#include "controls/picture_button.h"
#include "controls/ss_controls.h"
#include "controls/twips.h"
#include "mainwindow/info_toolbar.h"
#include "mainwindow/strip_host.h"
#include "mainwindow/system_toolbar.h"
#include "mainwindow/tooltips.h"
#include "media/cd_toolbar.h"
#include "media/media_toolbar.h"
#include "menus/menu_form.h"
#include "platform/platform.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "systools/sys_info.h"
#include "systools/window_info.h"
#include "tasks/task_toolbar.h"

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

// The strip docked along the bottom of the screen: the program's main window
// and the host of its toolbars. It builds each toolbar into its container
// and owns it, runs the commands of the command table for the buttons and
// the menu entries, and applies the restrictions.
class SysForm final : public QWidget, public StripHost {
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
  void DockMainWindow() override;
  void ApplyStayOnTop() override;
  void RefreshMenuState() override;
  // Returns true when the close may go ahead.
  bool OnCloseRequest();
  void LoadButtonImages();
  void ButtonClick(int index);
  void MenuCommand(const QString& entryName);
  // Runs the popup of a menu of the menu form and then the chosen command.
  void PopupMenu(const QString& menuName) override;
  std::int16_t ConfirmExit();
  // Ending asked for from outside (a logout, kill): the borrowed title goes
  // back and the program leaves, asking nothing and saving nothing.
  void EndOnRequest();
  // The window-state step that every resize and every DateTime tick repeats.
  void CheckWindowState();

  // The commands of the strip itself.
  void PopupAccessMenu();
  // A submenu popped up from a button: the tip hidden first, its timer restarted after.
  void PopupSubmenu(const char* menuName);
  void MinimiseStrip();
  // An accessory of the desktop by the name it had (its button's tag names it
  // to the user when it cannot start).
  void StartAccessory(int index, const char* program);
  // "sysedit.exe" on System.ini, Win.ini and the settings file.
  void StartSystemEditor();
  void OpenSetup();
  // The keyword search of the help file.
  void ShowHelp();
  void OpenTimeFrame();
  void OpenAlarmDialog() { timeToolbar->OpenAlarmDialog(); }
  void OpenWindowInfo() { ShowWindowInfo(*this, windowInfo); }
  void ClearAlarms() { timeToolbar->ClearAlarms(); }
  void ToggleSysInfo() { tolvane::ToggleSysInfo(*this, ini, SysInfoShown, sysInfo); }
  // The menu form closed first, then the about box.
  void OpenAbout();

  // Timer ticks.
  void UpdateTimeDisplay();                               // DateTime
  void CheckAlarms() { timeToolbar->CheckAlarms(); }      // AlarmTimer
  void ResourceTick() { systemToolbar->ResourceTick(); }  // GetFreeSystemResourcesTimer

  HWND hwnd() const { return static_cast<HWND>(winId()); }
  QWidget& Container(int toolbar) const {
    return *containers_.at(static_cast<std::size_t>(toolbar));
  }
  // The container in front of the others.
  int FrontToolbar() const;

  // --- the host of the toolbars ---
  QWidget& MainForm() override { return *this; }
  HWND MainWindow() override { return hwnd(); }
  const Twips& twips() const override { return twips_; }
  SSPanel& AddSection(QWidget& parent, int index, int left, int width) override;
  PictureButton& AddButton(QWidget& section, int index, int left, const char* tag) override;
  std::int16_t CurrentToolbarNumber() const override { return CurrentToolbar; }
  void ShowToolbar(std::int16_t toolbar) override;
  void ShowMainWindow() override;
  void SetConfirmClose() override { ConfirmClose = kTrue; }
  void HideTip() override { tooltips.HideTip(); }
  void StartTipTimer() override { tooltips.StartTipTimer(0, 0); }
  void UnloadTip() override { tooltips.UnloadTip(); }
  void HideTipOnMouseMove(QWidget& widget) override { tooltips.HideTipOnMouseMove(widget); }
  MenuForm& Menus() override { return menuForm; }
  void RunModal(QDialog& form) override { platform_.ui->RunModal(form); }
  void SaveSettings() override;
  void RestoreCaption() override { captionClock.RestoreCaption(); }
  void EndProgram() override;
  bool ProgramEnding() const override { return ending_; }
  const std::string& HelpFile() const override { return HelpFileName; }
  WindowServices& windows() override { return *platform_.windows; }
  SystemQueries& systemQueries() override { return *platform_.system; }
  KeyboardState& keyboard() override { return *platform_.keyboard; }
  Shell& shell() override { return *platform_.shell; }
  UserInterface& ui() override { return *platform_.ui; }
  Clock& clock() override { return *platform_.clock; }
  HelpEngine& help() override { return *platform_.help; }
  Session& session() { return *platform_.session; }

  std::int16_t CurrentToolbar = kInfoToolbar;
  Flag ConfirmClose = kFalse;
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
  CaptionClock captionClock;
  // The tooltip machinery of every form of the program.
  Tooltips tooltips;

  SSPanel Spine;
  std::map<int, SSPanel*> XBackPnl;
  std::map<int, PictureButton*> Button;

  // The toolbars, each in its container; the strip's children own them.
  SystemToolbar* systemToolbar = nullptr;
  TaskToolbar* tasks = nullptr;
  TimeToolbar* timeToolbar = nullptr;
  InfoToolbar* infoToolbar = nullptr;
  CDToolbar* cdToolbar = nullptr;
  MediaToolbar* mediaToolbar = nullptr;

  // The tool windows, made when first opened.
  std::unique_ptr<SysInfo> sysInfo;
  std::unique_ptr<ID> windowInfo;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildStrip();
  void ShowTimeInCaption();
  // The media sections came after the start: gives back what they allow,
  // leaving the toolbar shown as it is.
  void LiftMediaRestrictions();

  Platform& platform_;
  Twips twips_;
  std::array<QWidget*, 6> containers_{};
  bool ending_ = false;
};

}  // namespace tolvane
