// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/picture_button.h"
#include "controls/ss_controls.h"
#include "controls/twips.h"
#include "mainwindow/strip_host.h"
#include "menus/menu_form.h"

namespace tolvane {

namespace sim {
class SimPlatform;
}

// The host of one toolbar or tool window under test, without a strip around
// it: the ports it is given, a form of its own that stays hidden, the
// sections and buttons kept by index, and a record of what was asked of it.
class TestStripHost final : public StripHost {
 public:
  TestStripHost(WindowServices& windows, SystemQueries& system, KeyboardState& keyboard,
                Shell& shell, UserInterface& ui, Clock& clock);
  explicit TestStripHost(sim::SimPlatform& sim);

  QWidget& MainForm() override { return form; }
  HWND MainWindow() override { return static_cast<HWND>(form.winId()); }
  const Twips& twips() const override { return twips_; }
  SSPanel& AddSection(QWidget& parent, int index, int left, int width) override;
  PictureButton& AddButton(QWidget& section, int index, int left, const char* tag) override;
  std::int16_t CurrentToolbarNumber() const override { return currentToolbar; }
  void ShowToolbar(std::int16_t toolbar) override { currentToolbar = toolbar; }
  void DockMainWindow() override { ++dockings; }
  void ShowMainWindow() override { ++shows; }
  void SetConfirmClose() override { confirmClose = true; }
  void HideTip() override { ++hiddenTips; }
  void StartTipTimer() override { ++startedTipTimers; }
  void UnloadTip() override { ++unloadedTips; }
  void HideTipOnMouseMove(QWidget& widget) override { hidingTipOnMove.push_back(&widget); }
  void ApplyStayOnTop() override { ++stayOnTopApplied; }
  MenuForm& Menus() override { return menus; }
  void RefreshMenuState() override { ++menuRefreshes; }
  void PopupMenu(const QString& menuName) override { poppedUpMenus.push_back(menuName); }
  void RunModal(QDialog& form) override { ui_.RunModal(form); }
  void SaveSettings() override { ++settingsSaved; }
  void RestoreCaption() override { ++restoredCaptions; }
  void EndProgram() override { ending = true; }
  bool ProgramEnding() const override { return ending; }
  const std::string& HelpFile() const override { return helpFile; }
  WindowServices& windows() override { return windows_; }
  SystemQueries& systemQueries() override { return system_; }
  KeyboardState& keyboard() override { return keyboard_; }
  Shell& shell() override { return shell_; }
  UserInterface& ui() override { return ui_; }
  Clock& clock() override { return clock_; }
  HelpEngine& help() override { return help_; }

  QWidget form;
  MenuForm menus;
  std::map<int, SSPanel*> sections;
  std::map<int, PictureButton*> buttons;
  std::int16_t currentToolbar = 3;
  bool confirmClose = false;
  bool ending = false;
  int dockings = 0, shows = 0, hiddenTips = 0, startedTipTimers = 0, unloadedTips = 0,
      stayOnTopApplied = 0, menuRefreshes = 0, settingsSaved = 0, restoredCaptions = 0;
  std::vector<QString> poppedUpMenus;
  std::string helpFile = "/usr/share/tolvane/help/tolvane.qch";
  std::vector<QWidget*> hidingTipOnMove;

 private:
  // `help` null: a help engine of the host's own.
  TestStripHost(WindowServices& windows, SystemQueries& system, KeyboardState& keyboard,
                Shell& shell, UserInterface& ui, Clock& clock, HelpEngine* help);

  WindowServices& windows_;
  SystemQueries& system_;
  KeyboardState& keyboard_;
  Shell& shell_;
  UserInterface& ui_;
  Clock& clock_;
  // The sim's help engine, or one of the host's own.
  std::unique_ptr<HelpEngine> ownHelp_;
  HelpEngine& help_;
  Twips twips_;
};

}  // namespace tolvane
