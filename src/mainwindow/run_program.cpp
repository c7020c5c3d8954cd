// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/run_program.h"

#include <QFile>

#include "systools/confirm.h"

namespace tolvane {

void RunProgram(StripHost& host) {
  const std::optional<QString> file =
      host.ui().OpenFileDialog(QStringLiteral(".EXE"), QStringLiteral("Run Program..."),
                               QStringLiteral("Executables (*.exe)|*.exe|Commands (*.com)|*.com"));
  if (!file || file->isEmpty()) return;
  if (ConfirmAction(host.ui(), "run '" + *file + "'") != QLatin1String("YES")) return;
  // The dialog gives a full path, which the shell port runs as it is, in
  // the bytes the file system holds.
  host.shell().StartProgram({QFile::encodeName(*file).toStdString()});
}

}  // namespace tolvane
