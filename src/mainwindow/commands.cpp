// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/commands.h"

#include <QString>
#include <algorithm>
#include <vector>

#include "mainwindow/run_program.h"
#include "mainwindow/sys_form.h"
#include "systools/shutdown.h"

namespace tolvane {

// Holds the table that ties the strip's buttons and menu entries to their actions, restrictions
// and after-effects. MakeCommands builds the rows once, using ToolbarCommand, Restricted and Run
// to fill the usual fields, and Commands keeps them until the program ends. CommandOfButton and
// CommandOfEntry search the rows in order and return the first match, or null. The actions receive
// the SysForm when they run, so the table itself holds no window.
bool Command::IsRestrictedBy(const Restrictions& r) const {
  // An unused slot is a null member pointer and is skipped, so a row without restrictions is never
  // restricted. With RunEnable true and ProgsEnable false, a row naming both is restricted by its
  // second slot.
  return std::any_of(restrictions.begin(), restrictions.end(),
                     [&r](Flag Restrictions::*flag) { return flag && !(r.*flag); });
}

void Command::AllowEntry(QAction& entry, bool allowed) const {
  // Only one property is touched, visibility or the enabled state; the other stays as the caller
  // left it.
  if (whenRestricted == WhenRestricted::Hidden) {
    entry.setVisible(allowed);
  } else {
    entry.setEnabled(allowed);
  }
}

namespace {

using R = Restrictions;

// A command that brings a toolbar to the front: its button or its entry.
Command ToolbarCommand(std::optional<int> button, QString entryName, std::int16_t toolbar,
                       Flag R::*restriction) {
  Command command;
  command.button = button;
  command.entryName = std::move(entryName);
  // The second slot stays null, which IsRestrictedBy skips.
  command.restrictions = {restriction};
  command.toolbar = toolbar;
  return command;
}

Command Restricted(std::optional<int> button, const char* entryName, Flag R::*first,
                   Flag R::*second = nullptr) {
  Command command;
  command.button = button;
  // A null name leaves entryName empty, which marks a row that only a button can run.
  if (entryName) command.entryName = QString::fromLatin1(entryName);
  command.restrictions = {first, second};
  return command;
}

// Sets no restriction; a command that needs one has it assigned on the row that `add` returns.
Command Run(std::optional<int> button, const char* entryName, std::function<void(SysForm&)> run) {
  Command command;
  command.button = button;
  if (entryName) command.entryName = QString::fromLatin1(entryName);
  command.run = std::move(run);
  return command;
}

std::vector<Command> MakeCommands() {
  std::vector<Command> commands;
  // The reference returned points into the vector, and the next `add` may reallocate it. Finish
  // changing a row before adding another.
  auto add = [&commands](Command command) -> Command& {
    commands.push_back(std::move(command));
    return commands.back();
  };

  // The toolbars, by their buttons and their ToolMenu entries.
  const std::pair<std::optional<int>, Flag R::*> toolbars[6] = {
      {button::kSystemToolbar, &R::MainEnable}, {button::kTaskToolbar, &R::TaskEnable},
      {button::kTimeToolbar, &R::TimeEnable},   {std::nullopt, &R::InfoEnable},
      {button::kCDToolbar, &R::CDPlEnable},     {button::kMediaToolbar, &R::MediaEnable},
  };
  // The position in the array is the toolbar's number, so the order of the six pairs matters.
  // Toolbar 3 has no button and gets an entry row only, which makes six entry rows and five button
  // rows.
  for (std::int16_t toolbar = 0; toolbar < 6; ++toolbar) {
    const auto& [switchButton, restriction] = toolbars[toolbar];
    add(ToolbarCommand(std::nullopt, entry::ToolMenu(toolbar), toolbar, restriction));
    if (switchButton) add(ToolbarCommand(switchButton, QString(), toolbar, restriction));
  }

  // Accessories.
  add(Restricted(button::kSystemInformation, entry::kSystemInformation, &R::SysInfoEnable)).run =
      [](SysForm& f) { f.ToggleSysInfo(); };
  // The menu entry depends on RunEnable alone, while the button's row further down also needs
  // ProgsEnable, so one row can't serve both.
  Command& runProgramEntry = add(Restricted(std::nullopt, entry::kRunProgram, &R::RunEnable));
  runProgramEntry.menuAfter = MenuAfter::KeptLoaded;
  runProgramEntry.run = [](SysForm& f) { RunProgram(f); };
  add(Run(button::kCaptionTime, entry::kCaptionTimer, [](SysForm& f) { f.OpenTimeFrame(); }));
  Command& openMedia =
      add(Run(std::nullopt, entry::kOpenMedia, [](SysForm& f) { f.mediaToolbar->OpenMedia(); }));
  openMedia.restrictions = {&R::MediaEnable};
  // A row may have both an action and a toolbar: this one also makes the Media toolbar the current
  // one.
  openMedia.toolbar = kMediaToolbar;
  Command& closeMedia =
      add(Run(std::nullopt, entry::kCloseMedia, [](SysForm& f) { f.mediaToolbar->CloseMedia(); }));
  closeMedia.restrictions = {&R::MediaEnable};
  closeMedia.toolbar = kMediaToolbar;
  Command& enableCDPlayer = add(
      Run(std::nullopt, entry::kEnableCDPlayer, [](SysForm& f) { f.cdToolbar->ReopenCDPlayer(); }));
  enableCDPlayer.restrictions = {&R::CDPlEnable};
  enableCDPlayer.toolbar = kCDToolbar;
  add(Run(std::nullopt, entry::kSetAlarms, [](SysForm& f) {
    f.OpenAlarmDialog();
  })).restrictions = {&R::AlarmEnable};
  add(Run(std::nullopt, entry::kClearAlarms, [](SysForm& f) { f.ClearAlarms(); })).restrictions = {
      &R::AlarmEnable};
  add(Run(button::kWindowInformation, entry::kWindowInformation, [](SysForm& f) {
    f.OpenWindowInfo();
  })).restrictions = {&R::WinfoEnable};
  Command& screenSaver =
      add(Restricted(button::kScreenSaver, entry::kScreenSaver, &R::ScrnSaveEnable));
  screenSaver.menuAfter = MenuAfter::KeptLoaded;
  screenSaver.run = [](SysForm& f) { f.session().ActivateScreenSaver(); };

  // Shutdown and the task list's commands.
  add(Restricted(std::nullopt, entry::kShutdownMenu, &R::ShutdnEnable)).whenRestricted =
      WhenRestricted::Hidden;
  // Hiding acts on a single entry, so the separator needs its own row with the same switch as its
  // menu, or it would be left behind.
  add(Restricted(std::nullopt, entry::kShutdownSeparator, &R::ShutdnEnable)).whenRestricted =
      WhenRestricted::Hidden;
  // The four shutdown entries carry no switch of their own; ShutdnEnable sits on the menu's row
  // above.
  add(Run(std::nullopt, entry::kRestartWindows,
          [](SysForm& f) { RestartWindows(f.ui(), f.session()); }));
  add(Run(std::nullopt, entry::kRestartComputer,
          [](SysForm& f) { RebootSystem(f.ui(), f.session()); }));
  add(Run(std::nullopt, entry::kShutdownWindows,
          [](SysForm& f) { ShutdownWindows(f.ui(), f.session()); }));
  add(Run(std::nullopt, entry::kRunDosProgram,
          [](SysForm& f) { RunDosProgram(f.ui(), f.session()); }));
  add(Restricted(std::nullopt, entry::kTaskControl, &R::TaskEnable)).whenRestricted =
      WhenRestricted::Hidden;
  add(Restricted(std::nullopt, entry::kTaskControlSeparator, &R::TaskEnable)).whenRestricted =
      WhenRestricted::Hidden;
  const std::pair<const char*, unsigned long> windowCommands[] = {
      {entry::kRestoreWindow, SC_RESTORE},
      {entry::kMinimiseWindow, SC_MINIMIZE},
      {entry::kMaximiseWindow, SC_MAXIMIZE},
      {entry::kCloseWindow, SC_CLOSE}};
  // The command code is copied into each lambda, because the array is gone by the time an entry is
  // chosen.
  for (const auto& [name, command] : windowCommands)
    add(Run(std::nullopt, name, [command](SysForm& f) { f.tasks->SendWindowCommand(command); }));
  add(Run(std::nullopt, entry::kTaskManager, [](SysForm& f) { f.tasks->StartTaskManager(); }));
  add(Run(std::nullopt, entry::kKillWindow, [](SysForm& f) { f.tasks->Kill(); }));

  // The strip itself.
  add(Run(button::kExit, entry::kExit, [](SysForm& f) { f.ConfirmExit(); }));
  add(Run(std::nullopt, entry::kMinimise, [](SysForm& f) { f.MinimiseStrip(); }));
  add(Run(std::nullopt, entry::kSetup, [](SysForm& f) { f.OpenSetup(); })).menuAfter =
      MenuAfter::KeptLoaded;
  add(Run(button::kAccessMenu, nullptr, [](SysForm& f) { f.PopupAccessMenu(); }));
  add(Run(std::nullopt, entry::kAbout, [](SysForm& f) { f.OpenAbout(); }));
  add(Run(button::kHelp, nullptr, [](SysForm& f) { f.ShowHelp(); }));

  // The buttons that have no entry.
  add(Run(button::kSetAlarms, nullptr, [](SysForm& f) {
    f.PopupSubmenu(entry::kAlarms);
  })).restrictions = {&R::AlarmEnable};
  add(Run(button::kShutdown, nullptr, [](SysForm& f) {
    f.PopupSubmenu(entry::kShutdownMenu);
  })).restrictions = {&R::ShutdnEnable};
  add(Run(button::kOpenMedia, nullptr, [](SysForm& f) { f.PopupSubmenu(entry::kMedia); }));
  add(Run(button::kTaskManager, nullptr, [](SysForm& f) {
    f.tasks->OpenTaskList();
  })).restrictions = {&R::ProgsEnable};
  Command& runProgram =
      add(Restricted(button::kRunProgram, nullptr, &R::RunEnable, &R::ProgsEnable));
  // Left at its default of true, this would have ButtonClick bring the current toolbar to the
  // front after RunProgram returns.
  runProgram.showsToolbarAfterButton = false;
  runProgram.run = [](SysForm& f) { RunProgram(f); };
  // The desktop's accessories, started by the names they had.
  const std::pair<int, const char*> accessories[] = {
      {button::kFileManager, "winfile.exe"}, {button::kProgramManager, "progman.exe"},
      {button::kNotepad, "notepad.exe"},     {button::kCalculator, "calc.exe"},
      {button::kClipboard, "clipbrd.exe"},   {button::kCharacterMap, "charmap.exe"},
      {button::kWrite, "write.exe"}};
  // Both values are captured by copy. The program name is a pointer to a string literal, which
  // outlives this local array.
  for (const auto& [index, program] : accessories)
    add(Run(index, nullptr, [index, program](SysForm& f) {
      f.StartAccessory(index, program);
    })).restrictions = {&R::ProgsEnable};
  add(Run(button::kSystemEditor, nullptr, [](SysForm& f) {
    f.StartSystemEditor();
  })).restrictions = {&R::ProgsEnable};
  return commands;
}

}  // namespace

std::span<const Command> Commands() {
  // Built on the first call and never changed after it, so the row pointers that the lookups
  // return stay valid while the program runs.
  static const std::vector<Command> commands = MakeCommands();
  return commands;
}

const Command* CommandOfButton(int index) {
  // An empty `button` equals no number, so rows that have only an entry are passed over.
  for (const Command& command : Commands())
    if (command.button == index) return &command;
  return nullptr;
}

const Command* CommandOfEntry(const QString& name) {
  // Without the test for an empty entryName, an empty `name` would match the first row that has
  // only a button, that of the System Toolbar.
  for (const Command& command : Commands())
    if (!command.entryName.isEmpty() && command.entryName == name) return &command;
  return nullptr;
}

}  // namespace tolvane
