// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/show_help.h"

namespace tolvane {

// Returns as soon as the help engine reports success; only a failed call goes on to the warning
// box, which names the file.
void ShowHelp(StripHost& host) {
  if (host.help().WinHelp(host.HelpFile(), help::kPartialKey, QString())) return;
  host.ui().MessageBox(QStringLiteral("Cannot open the help file \"%1\".")
                           .arg(QString::fromStdString(host.HelpFile())),
                       mb::OK | mb::IconExclamation, QStringLiteral("Tolvane Help"));
}

}  // namespace tolvane
