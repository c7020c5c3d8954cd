// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tolvane {

// The indices of the strip's Button array.
namespace button {
// Gives the strip's buttons and menu entries the identities by which the command table finds them:
// a number for a button, a name for an entry. CommandOfButton and CommandOfEntry compare these
// values exactly, so a value changed here must also change wherever the button or entry gets its
// identity. The button numbers have gaps and can't serve as a loop range.
inline constexpr int kCalculator = 0;
// This button pops up the alarms submenu, while the entry of the same name opens the alarm dialog.
inline constexpr int kSetAlarms = 2;
inline constexpr int kProgramManager = 6;
inline constexpr int kTaskManager = 10;
inline constexpr int kCDToolbar = 12;
inline constexpr int kCharacterMap = 14;
inline constexpr int kFileManager = 18;
inline constexpr int kSystemEditor = 20;
inline constexpr int kWindowInformation = 22;
inline constexpr int kClipboard = 24;
inline constexpr int kRunProgram = 26;
inline constexpr int kHelp = 28;
inline constexpr int kScreenSaver = 30;
inline constexpr int kSystemToolbar = 32;
// Started as an accessory under the program name paired with this number in commands.cpp.
inline constexpr int kWrite = 34;
inline constexpr int kSystemInformation = 36;
inline constexpr int kOpenMedia = 38;
inline constexpr int kMediaToolbar = 40;
inline constexpr int kCaptionTime = 44;
inline constexpr int kExit = 46;
inline constexpr int kAccessMenu = 48;
inline constexpr int kNotepad = 50;
inline constexpr int kShutdown = 54;
inline constexpr int kTimeToolbar = 56;
inline constexpr int kTaskToolbar = 58;
}  // namespace button

// The names of the menu form's menus and entries that the program acts on.
namespace entry {
inline constexpr char kAccessMenu[] = "winmenu";
// The number in brackets is part of the name, not an index taken apart later; the lookup matches
// the whole string, case included.
inline constexpr char kSystemInformation[] = "UtilBtn(13)";
inline constexpr char kRunProgram[] = "UtilBtn(14)";
inline constexpr char kCaptionTimer[] = "UtilBtn(15)";
// Names a submenu that the Open Media button pops up; the command table has no row for it.
inline constexpr char kMedia[] = "UtilBtn(16)";
inline constexpr char kAlarms[] = "UtilBtn(17)";
inline constexpr char kWindowInformation[] = "UtilBtn(18)";
inline constexpr char kScreenSaver[] = "UtilBtn(19)";
inline constexpr char kOpenMedia[] = "mnuMedia(0)";
inline constexpr char kCloseMedia[] = "mnuMedia(1)";
inline constexpr char kEnableCDPlayer[] = "mnuMedia(3)";
inline constexpr char kSetAlarms[] = "Alarm(0)";
inline constexpr char kClearAlarms[] = "Alarm(1)";
// Used twice: its row hides the menu when shutdown is restricted, and the Shutdown button pops the
// menu up by this name.
inline constexpr char kShutdownMenu[] = "menWin";
inline constexpr char kShutdownSeparator[] = "mensep1";
inline constexpr char kRestartWindows[] = "menShutdn(0)";
inline constexpr char kRestartComputer[] = "menShutdn(1)";
inline constexpr char kShutdownWindows[] = "menShutdn(2)";
inline constexpr char kRunDosProgram[] = "menShutdn(3)";
inline constexpr char kTaskControl[] = "TaskControl";
inline constexpr char kTaskControlSeparator[] = "MenSep2";
inline constexpr char kRestoreWindow[] = "menTask(0)";
inline constexpr char kMinimiseWindow[] = "menTask(1)";
inline constexpr char kMaximiseWindow[] = "menTask(2)";
inline constexpr char kCloseWindow[] = "menTask(3)";
// The entry calls StartTaskManager, but the button named kTaskManager calls OpenTaskList, so the
// two have separate rows.
inline constexpr char kTaskManager[] = "menTaskActivate";
inline constexpr char kKillWindow[] = "KillProg";
inline constexpr char kExit[] = "menSysExit";
inline constexpr char kMinimise[] = "mnuMinSysTask";
inline constexpr char kSetup[] = "menSetup";
inline constexpr char kAbout[] = "mnuAbout";
// "ToolMenu(0)" ... "ToolMenu(5)": the entry that brings a toolbar to the front.
inline QString ToolMenu(int toolbar) { return QStringLiteral("ToolMenu(%1)").arg(toolbar); }
}  // namespace entry

}  // namespace tolvane
