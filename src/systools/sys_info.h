// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

#include "controls/ss_controls.h"
#include "mainwindow/strip_host.h"
#include "platform/types.h"
#include "settings/ini_file.h"

namespace tolvane {

// "Yes" for a non-zero value, else "No".
QString YesNo(std::uint64_t value);

// GetDeviceCaps' planes times two to the power of its bits per pixel.
std::int64_t ColourCount(SystemQueries& system);

// The "System Information" window: facts of the machine and the desktop on
// two pages of one-line panels, rebuilt from the system queries and
// System.ini whenever the report is built. It is not modal; closing it
// hides it, so the page last shown is shown again.
class SysInfo final : public QDialog {
  Q_OBJECT
 public:
  // `sysInfoShown` is the strip's flag behind the menu's check mark, which
  // the window's own Close clears.
  SysInfo(StripHost& host, IniFile& ini, Flag& sysInfoShown);

  // Sets every line.
  void BuildSystemReport();
  // Whether the desktop is version 3.1 or later, found while loading.
  bool IsVersion31OrLater() const { return version31_; }

  // Declared first so that they outlive the controls they hold.
  SSPanel Sys3D;
  SSFrame Windows3D;
  SSFrame Hard;
  SSFrame General;
  // The lines, by control name ("DosVer", "CPU", ...).
  std::map<QString, SSPanel*> lines;
  SSCommand CmdLess;
  SSCommand CmdMore;
  SSCommand Refresh;
  SSCommand CloseMe;

  SSPanel& Line(const QString& name) const { return *lines.at(name); }
  // The Close button's work: the check mark and the flag cleared, the window hidden.
  void Close();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override { Close(); }

 private:
  void Load();
  void ShowPage(bool general);
  void SetLine(const char* name, const QString& caption);

  StripHost& host_;
  IniFile& ini_;
  Flag& sysInfoShown_;
  bool version31_ = false;
};

// Shows the window (not modal) when it is not visible, else hides it; the
// flag follows. The window is made at the first call and kept in `window`.
void ToggleSysInfo(StripHost& host, IniFile& ini, Flag& sysInfoShown,
                   std::unique_ptr<SysInfo>& window);

}  // namespace tolvane
